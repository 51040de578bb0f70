#include "Thumbnail.h"

#include "orb/LookFolder.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace orb {

namespace {

constexpr int kSide = 64;

QSize fitted(const QSize &size)
{
	QSize scaled = size.scaled(kSide, kSide, Qt::KeepAspectRatio);
	return scaled.expandedTo(QSize(1, 1));
}

} // namespace

QImage loadThumbnail(const QString &path)
{
	const QFileInfo info(path);
	if (path.isEmpty() || !info.isFile() || !isAllowedImageSuffix(info.suffix())) {
		return {};
	}
	QImageReader reader(path);
	reader.setDecideFormatFromContent(true);
	reader.setAutoTransform(true);
	const QSize size = reader.size();
	if (size.isValid() && (size.width() > kSide || size.height() > kSide)) {
		reader.setScaledSize(fitted(size));
	}
	QImage image = reader.read();
	if (image.isNull()) {
		return {};
	}
	if (image.width() > kSide || image.height() > kSide) {
		image = image.scaled(fitted(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
	}
	return image;
}

} // namespace orb
