#include "platform/metafile/svg_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace platform::metafile {
namespace {

// Qt's rasterizer does not come back from a path with a NaN in it, and
// flattens curves in time that grows with their size on the picture: a
// converter given a degenerate file writes "nan", a width of 0 (an infinite
// scale) or ellipses millions of pixels across. So every number in the SVG's
// attributes must be finite and, drawn, lie within a margin around the
// picture. Colours, ids and the inline image data are left alone.
constexpr double pictureMargins = 4;

bool isNumberStart(QChar c) { return c.isDigit() || c == '.' || c == '-' || c == '+'; }

bool valueIsDrawable(QStringView value, double largestNumber) {
  for (qsizetype i = 0; i < value.size();) {
    const QChar c = value[i];
    if (c == '#') {  // a colour, or a reference to an id
      ++i;
      while (i < value.size() && (value[i].isLetterOrNumber() || value[i] == '-' || value[i] == '_')) ++i;
    } else if (c.isLetter()) {
      qsizetype end = i;
      while (end < value.size() && value[end].isLetter()) ++end;
      const QStringView word = value.sliced(i, end - i);
      if (word.compare(u"nan", Qt::CaseInsensitive) == 0 || word.compare(u"inf", Qt::CaseInsensitive) == 0 ||
          word.compare(u"infinity", Qt::CaseInsensitive) == 0)
        return false;
      i = end;
    } else if (isNumberStart(c)) {
      qsizetype end = i + 1;
      while (end < value.size() && (value[end].isDigit() || value[end] == '.')) ++end;
      if (end < value.size() && (value[end] == 'e' || value[end] == 'E')) {
        qsizetype exponent = end + 1;
        if (exponent < value.size() && (value[exponent] == '-' || value[exponent] == '+')) ++exponent;
        if (exponent < value.size() && value[exponent].isDigit()) {
          end = exponent;
          while (end < value.size() && value[end].isDigit()) ++end;
        }
      }
      const QStringView token = value.sliced(i, end - i);
      const bool hasDigit = std::any_of(token.begin(), token.end(), [](QChar d) { return d.isDigit(); });
      bool ok = false;
      const double number = token.toDouble(&ok);
      // A lone sign or point is punctuation; digits that do not parse overflow.
      if (hasDigit && !(ok && std::isfinite(number) && std::fabs(number) <= largestNumber)) return false;
      i = end;
    } else {
      ++i;
    }
  }
  return true;
}

// A size the root gives must be positive: the drawing is scaled by it.
bool rootSizeIsDrawable(const QXmlStreamAttributes& attributes) {
  for (const QString& name : {QStringLiteral("width"), QStringLiteral("height")}) {
    if (!attributes.hasAttribute(name)) continue;
    const QStringView text = attributes.value(name);
    qsizetype digits = 0;
    while (digits < text.size() && (text[digits].isDigit() || text[digits] == '.')) ++digits;
    bool ok = false;
    if (!(text.first(digits).toDouble(&ok) > 0 && ok)) return false;
  }
  return true;
}

bool svgIsDrawable(const QByteArray& svg, double largestNumber) {
  QXmlStreamReader reader(svg);
  bool root = true;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (root && !rootSizeIsDrawable(attributes)) return false;
    root = false;
    for (const QXmlStreamAttribute& attribute : attributes) {
      if (attribute.name() == u"href" || attribute.name() == u"id") continue;
      if (!valueIsDrawable(attribute.value(), largestNumber)) return false;
    }
  }
  return !reader.hasError();
}

}  // namespace

bool drawSvg(const QByteArray& svg, QImage& image) {
  if (image.isNull()) return false;
  // The root's size is checked before the renderer scales by it.
  if (!svgIsDrawable(svg, std::numeric_limits<double>::max())) return false;
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return false;
  const QRectF viewBox = renderer.viewBoxF();
  if (!(viewBox.width() > 0 && viewBox.height() > 0)) return false;
  const QSize size = image.size();
  const double scale = std::max(size.width() / viewBox.width(), size.height() / viewBox.height());
  const double largestNumber = pictureMargins * std::max(size.width(), size.height()) / scale;
  if (!svgIsDrawable(svg, largestNumber)) return false;
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return painter.end();
}

}  // namespace platform::metafile
