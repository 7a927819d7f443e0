#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/metafile/worker_limits.h"
#include "platform/metafile_decoder.h"

// The steps of decodeMetafile, apart, for the tests and the fuzz targets.
namespace platform::metafile {

// Turns a metafile's bytes into SVG text, or nothing when it cannot.
using SvgConverter = std::function<std::optional<QByteArray>(const QByteArray& metafile)>;

// decodeMetafile with another converter in place of the worker process.
RenderedMetafile decodeMetafileWith(const QByteArray& bytes, const SvgConverter& toSvg);

// Runs the worker process on the bytes; nothing when it fails, crashes, runs
// out of time or memory, or writes more than the SVG size limit.
std::optional<QByteArray> convertInWorker(const QByteArray& bytes);

// Draws SVG text at the given size on white. Throws EInvalidGraphic when the
// text is not SVG, EOutOfResources when the picture cannot be held.
QImage renderSvg(const QByteArray& svg, QSize size);

// The worker that convertInWorker starts, and how long it may take. By
// default the worker beside the running program, or else the one of the build
// tree. An empty program puts the default back.
void setWorkerCommand(const QString& program, const QStringList& arguments = {},
                      int wallMilliseconds = maxWallMilliseconds);

}  // namespace platform::metafile
