/*
 * Times the loading of the shipped skin and of copies whose SVG pictures are replaced by
 * generated, costly ones. The skin folders are written while the cases are registered, so that
 * work stays out of the measured time. Each repetition then loads both copies of its skin through
 * the caller's function, which gives two frames per repetition.
 */
#include "orb/bench/SkinLoadBench.h"

#include "orb/SkinFiles.h"
#include "orb/bench/LookBench.h"
#include "orb/test/HeavyPictures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace orb::bench {

namespace {

struct Family {
	const char *name;
	QByteArray (*make)();
};

// Entries built from the svgMax constants move with those limits; long_number_over goes one past
// the length that long_number_path uses.
const Family families[] = {
	{"long_number_path", [] { return orb::test::longNumberPathSvg(orb::svgMaxNumberLength, 10000); }},
	{"long_number_over", [] { return orb::test::longNumberPathSvg(orb::svgMaxNumberLength + 1, 10000); }},
	{"attributes_180000", [] { return orb::test::manyAttributesSvg(180000); }},
	{"elements_at_limit", [] { return orb::test::manyElementsSvg(orb::svgMaxElements - 1); }},
	{"round_dashes", [] { return orb::test::roundDashesSvg("0.01"); }},
	{"zero_length_subpaths", [] { return orb::test::zeroLengthSubpathsSvg(49990); }},
	{"nested_layers", [] { return orb::test::nestedLayersSvg(60, 100); }},
	{"numbers_at_limit", [] { return orb::test::manyNumbersSvg(orb::svgMaxNumbers); }},
	{"heavy_path_2mib", [] { return orb::test::heavyPathSvg(2000000); }},
	{"translucent_circles", [] { return orb::test::translucentCirclesSvg(40000); }},
};

// The skins folder of every case, kept for the whole run.
QTemporaryDir &skinsDir()
{
	// Made on first use and deleted with its contents when the process exits, so it outlasts the
	// benchmark runs.
	static QTemporaryDir dir;
	return dir;
}

// Two copies of the shipped skin named name-a and name-b (a look loads a
// skin again only when its name changes), their SVG pictures replaced by svg
// unless it is empty.
void writeSkin(const QString &shipped, const QString &name, const QByteArray &svg)
{
	const QFileInfo info(shipped);
	const std::optional<QJsonObject> description = orb::readSkinDescription(info.absolutePath(), info.fileName());
	// Without a readable description there are no names, and the copies keep the shipped pictures.
	const QStringList pictures =
		description ? orb::skinPictureNames(description->value("images").toObject()) : QStringList();
	for (const char *copy : {"-a", "-b"}) {
		const QString folder = QDir(skinsDir().path()).filePath(name + QLatin1String(copy));
		QDir().mkpath(folder);
		for (const QString &file : QDir(shipped).entryList(QDir::Files)) {
			QFile::copy(QDir(shipped).filePath(file), QDir(folder).filePath(file));
		}
		for (const QString &picture : pictures) {
			if (!svg.isEmpty() && picture.endsWith(u".svg")) {
				QFile out(QDir(folder).filePath(picture));
				if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
					out.write(svg);
				}
			}
		}
	}
}

void registerOne(const std::string &caseName, const QString &skin, const SkinLoad &load)
{
	registerCase(caseName, [skin, load](FrameSeries &series) {
		// The order a, b makes the name differ on every load, also from the b that ended the
		// repetition before.
		for (const char *copy : {"-a", "-b"}) {
			FrameTimer timer(true);
			load(skinsDir().path(), skin + QLatin1String(copy));
			series.add(timer.elapsedMs());
		}
	});
}

} // namespace

void registerSkinLoadCases(const std::string &prefix, const QString &shippedFolder, SkinLoad load)
{
	// The tag becomes part of a folder name, so it may hold no slash: prefix "x/" gives the case
	// x/skin_load/shipped and the folders x_shipped-a and x_shipped-b.
	const QString tag = QString::fromStdString(prefix).replace(u'/', u'_');
	// The empty SVG leaves the pictures as shipped, the figure to compare the families with.
	writeSkin(shippedFolder, tag + QStringLiteral("shipped"), {});
	registerOne(prefix + "skin_load/shipped", tag + QStringLiteral("shipped"), load);
	for (const Family &f : families) {
		const QString name = tag + QString::fromLatin1(f.name);
		writeSkin(shippedFolder, name, f.make());
		registerOne(prefix + "skin_load/" + f.name, name, load);
	}
}

} // namespace orb::bench
