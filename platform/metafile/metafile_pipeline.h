#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include "platform/metafile/worker_limits.h"
#include "platform/metafile_decoder.h"

// The steps of decodeMetafile, apart, for the tests and the fuzz targets.
namespace platform::metafile {

// Draws a metafile's bytes over `image` (Format_RGB32, the metafile's size)
// on white; false when it cannot.
using MetafileRenderer = std::function<bool(const QByteArray& metafile, QImage& image)>;

// decodeMetafile with another renderer in place of the worker process.
RenderedMetafile decodeMetafileWith(const QByteArray& bytes, const MetafileRenderer& render);

// Runs the worker process on the bytes at the image's size and takes its
// pixels; false when it fails, crashes, runs out of time or memory, or writes
// anything but exactly the picture's bytes.
bool renderInWorker(const QByteArray& bytes, QImage& image);

// The worker that renderInWorker starts, and how long it may take. By default
// (and with an empty program) the morvask55-metafile beside the running
// executable, else the one in ../libexec/morvask55/ from it; programs that live elsewhere, such as tests, say where theirs
// is. The picture's width and height follow the arguments given here.
void setWorkerCommand(const QString& program, const QStringList& arguments = {},
                      int wallMilliseconds = maxWallMilliseconds);

// Why the calling thread's last renderInWorker failed (empty after a
// success), with the last few KiB the worker wrote on stderr. Each failure is
// also logged with qWarning; none of it goes into the user's message.
struct WorkerDiagnosis {
  QString failure;
  QByteArray errorTail;
};
WorkerDiagnosis lastWorkerDiagnosis();

}  // namespace platform::metafile
