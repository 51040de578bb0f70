/*
 * Builds Skin objects from a skin folder's description and pictures, and adapts finished ones.
 * loadSkin starts from a default-built Skin and passes each JSON section to a reader that
 * overwrites fields in place, so whatever a field already holds serves as its default. Pictures
 * come first and a failure there rejects the whole skin, whereas a missing section merely reads as
 * an empty object. Once returned as a SkinPtr the object is const, so applyCornerOption works on a
 * copy.
 */
#include "dice/DiceSkin.h"

#include "orb/SkinFiles.h"
#include "orb/SkinPictures.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace dice {

namespace {

QString key(const char *k)
{
	return QString::fromLatin1(k);
}

// The field is both input and output: its present value goes in as the fallback and the result is
// written back, so it must hold a sensible default before the call.
void readNumber(const QJsonObject &o, const char *k, double &field, double min, double max)
{
	field = orb::readClamped(o.value(key(k)), field, min, max);
}

void readBool(const QJsonObject &o, const char *k, bool &field)
{
	const QJsonValue v = o.value(key(k));
	// Only a real JSON boolean counts; 1 or "true" leaves the field as it was.
	if (v.isBool()) {
		field = v.toBool();
	}
}

// Reads both coordinates from one JSON value, with the same limits for x and y.
void readXY(const QJsonObject &o, const char *k, double &x, double &y, double min, double max)
{
	const QPointF p = orb::readPoint(o.value(key(k)), QPointF(x, y), min, max);
	x = p.x();
	y = p.y();
}

// Rows "1" to "3" are read independently; a row with the wrong number of
// points keeps all its defaults.
void readSpots(const QJsonValue &value, SpotTable &spots)
{
	const QJsonObject o = value.toObject();
	for (int n = 1; n <= 3; ++n) {
		const QJsonValue row = o.value(QString::number(n));
		if (!row.isArray() || row.toArray().size() != n) {
			continue;
		}
		const QJsonArray points = row.toArray();
		for (int i = 0; i < n; ++i) {
			// Row n sits at index n - 1, so the second point of row "2" lands in spots[1][1], with
			// that slot's own default as its fallback.
			spots[n - 1][i] = orb::readPoint(points.at(i), spots[n - 1][i], 0.02, 0.98);
		}
	}
}

// Leaves light at unit length or untouched. For example [1, 1, 0] has a squared length of 2 and is
// stored as about (0.707, 0.707, 0).
void readLight(const QJsonValue &value, QVector3D &light)
{
	if (!value.isArray() || value.toArray().size() != 3) {
		return;
	}
	const QJsonArray a = value.toArray();
	const double x = orb::readClamped(a.at(0), light.x(), -1.0, 1.0);
	const double y = orb::readClamped(a.at(1), light.y(), -1.0, 1.0);
	const double z = orb::readClamped(a.at(2), light.z(), -1.0, 1.0);
	const double lengthSquared = x * x + y * y + z * z;
	// Guards the division below: [0, 0, 0], or a vector no longer than 0.01, has no usable
	// direction and keeps the previous light.
	if (lengthSquared > 0.0001) {
		const double length = std::sqrt(lengthSquared);
		light = QVector3D(float(x / length), float(y / length), float(z / length));
	}
}

// Serves flick and spin alike; the caller picks the shortest duration, while the upper limit of 8
// is fixed here.
void readMotion(const QJsonObject &o, MotionBlock &m, double minDuration)
{
	readNumber(o, "duration", m.duration, minDuration, 8.0);
	readNumber(o, "size", m.size, 0.04, 0.72);
	readXY(o, "tilt", m.tiltX, m.tiltY, -32.0, 32.0);
	readSpots(o.value(key("spots")), m.spots);
}

void readDie(const QJsonObject &o, Skin &s)
{
	s.dieEdgeColor = orb::readColor(o.value(key("edge_color")), s.dieEdgeColor);
	readNumber(o, "corner", s.dieCorner, 0.0, 0.45);
	// The shape is applied after the corner number because it can override it: "square" zeroes
	// even a corner of 0.3, while "round" keeps 0.3 and only replaces a zero corner with 0.18.
	const QString shape = o.value(key("shape")).toString();
	if (shape == u"square") {
		s.dieCorner = 0.0;
	} else if (shape == u"round" && s.dieCorner <= 0.0) {
		s.dieCorner = 0.18;
	}
	readNumber(o, "image_inset", s.dieImageInset, 0.0, 0.45);
	readBool(o, "image_fill", s.dieImageFill);
	readNumber(o, "face_size", s.dieFaceSize, 0.4, 0.5);
	readNumber(o, "shade", s.dieShade, 0.0, 0.85);
	s.shadowColor = orb::readColor(o.value(key("shadow_color")), s.shadowColor);
	readNumber(o, "shadow_alpha", s.shadowAlpha, 0.0, 1.0);
	readLight(o.value(key("light")), s.light);
}

void readTumble(const QJsonObject &o, Skin &s)
{
	readNumber(o, "duration", s.tumbleDuration, 0.6, 8.0);
	// The count is read as a floating-point number and cut to a whole one, so 3.9 gives 3 bounces.
	s.tumbleBounces = std::int32_t(std::trunc(orb::readClamped(o.value(key("bounces")), s.tumbleBounces, 1, 8)));
	readNumber(o, "restitution", s.tumbleRestitution, 0.0, 0.95);
	readNumber(o, "start_height", s.tumbleStartHeight, 0.0, 5.0);
	const QString from = o.value(key("from")).toString();
	if (from == u"left") {
		s.tumbleFrom = TumbleSide::Left;
	} else if (from == u"bottom") {
		s.tumbleFrom = TumbleSide::Bottom;
	} else if (from == u"top") {
		s.tumbleFrom = TumbleSide::Top;
	} else {
		// A missing or unknown side is set to Right outright, not left at the field's earlier
		// value.
		s.tumbleFrom = TumbleSide::Right;
	}
	readNumber(o, "camera_pitch", s.tumbleCameraPitch, 25.0, 85.0);
	readNumber(o, "fov", s.tumbleFov, 18.0, 65.0);
	// Without a "mat" object this is empty, so the reads below find no values and pass on the
	// defaults.
	const QJsonObject mat = o.value(key("mat")).toObject();
	readXY(mat, "center", s.tumbleMatCenterX, s.tumbleMatCenterY, 0.08, 0.92);
	readNumber(mat, "width", s.tumbleMatWidth, 0.12, 0.95);
	readNumber(mat, "depth", s.tumbleMatDepth, 0.12, 0.85);
	readNumber(o, "die_size", s.tumbleDieSize, 0.025, 0.28);
	readNumber(o, "roll_factor", s.tumbleRollFactor, 0.0, 3.0);
	readNumber(o, "settle", s.tumbleSettle, 0.0, 20.0);
	readNumber(o, "jitter", s.tumbleJitter, 0.0, 0.25);
	readSpots(o.value(key("spots")), s.tumbleSpots);
}

void readFocus(const QJsonObject &o, Skin &s)
{
	readNumber(o, "delay", s.focusDelay, 0.0, 5.0);
	readNumber(o, "duration", s.focusDuration, 0.05, 4.0);
	readNumber(o, "grow", s.focusGrow, 1.0, 1.6);
	readBool(o, "ring", s.focusRing);
	readNumber(o, "dim", s.focusDim, 0.0, 0.9);
	readXY(o, "center", s.focusCenterX, s.focusCenterY, 0.02, 0.98);
	readNumber(o, "size", s.focusSize, 0.04, 0.75);
	readNumber(o, "gap", s.focusGap, 0.0, 0.6);
}

// Every picture is required, also in the builds that never draw a mat; they
// are loaded together under the skin's picture budget.
bool readPictures(const QString &folder, const QJsonObject &images, Skin &s)
{
	const QJsonValue pips = images.value(key("pips"));
	if (!pips.isArray() || pips.toArray().size() != 6) {
		return false;
	}
	// The order of the requests fixes the indices used below: face 0, mat 1, focus 2, then the
	// pips from 3 to 8. A new picture must be added in both places.
	QList<orb::SkinPictureRequest> requests = {
		{images.value(key("face")), faceMaxSide},
		{images.value(key("mat")), matMaxSide},
		{images.value(key("focus")), focusMaxSide},
	};
	for (const QJsonValue &pip : pips.toArray()) {
		requests.append({pip, pipMaxSide});
	}
	const orb::SkinPictures pictures = orb::loadSkinPictures(folder, requests);
	// Checked before anything is stored, so a failed load leaves the skin's pictures untouched.
	if (pictures.fault != orb::SkinPicturesFault::None) {
		return false;
	}
	s.facePicture = pictures.images.at(0);
	s.matPicture = pictures.images.at(1);
	s.focusPicture = pictures.images.at(2);
	for (int i = 0; i < 6; ++i) {
		s.pipPictures[i] = pictures.images.at(3 + i);
	}
	return true;
}

} // namespace

SpotTable flickSpotDefaults()
{
	// The braces zero the whole table, which keeps the points past n at zero as SpotTable
	// requires.
	SpotTable t{};
	t[0][0] = QPointF(0.5, 0.5);
	t[1][0] = QPointF(0.38, 0.5);
	t[1][1] = QPointF(0.62, 0.5);
	t[2][0] = QPointF(0.28, 0.5);
	t[2][1] = QPointF(0.5, 0.5);
	t[2][2] = QPointF(0.72, 0.5);
	return t;
}

SpotTable tumbleSpotDefaults()
{
	SpotTable t{};
	t[0][0] = QPointF(0.5, 0.5);
	t[1][0] = QPointF(0.35, 0.45);
	t[1][1] = QPointF(0.65, 0.55);
	t[2][0] = QPointF(0.3, 0.4);
	t[2][1] = QPointF(0.55, 0.6);
	t[2][2] = QPointF(0.75, 0.38);
	return t;
}

QString fallbackSkinName()
{
	return QStringLiteral("pop");
}

// Normalised because readLight also stores unit vectors, so the light has length 1 whether or not
// a skin sets it.
QVector3D defaultLight()
{
	return QVector3D(-0.4f, 0.8f, 0.45f).normalized();
}

SkinPtr loadSkin(const QString &dir, const QString &name)
{
	const std::optional<QJsonObject> root = orb::readSkinDescription(dir, name);
	if (!root) {
		return nullptr;
	}
	// Mutable only inside this function; the return converts it to a pointer to const.
	auto skin = std::make_shared<Skin>();
	skin->name = name;
	if (!readPictures(orb::skinFolderPath(dir, name), root->value(key("images")).toObject(), *skin)) {
		return nullptr;
	}
	readDie(root->value(key("die")).toObject(), *skin);
	readMotion(root->value(key("flick")).toObject(), skin->flick, 0.4);
	const QJsonObject spin = root->value(key("spin")).toObject();
	// Spin shares the flick's block of numbers and adds turns and lift from the same JSON object.
	readMotion(spin, skin->spin, 0.4);
	readNumber(spin, "turns", skin->spinTurns, 0.5, 12.0);
	readNumber(spin, "lift", skin->spinLift, 0.0, 0.25);
	readTumble(root->value(key("tumble")).toObject(), *skin);
	readFocus(root->value(key("focus")).toObject(), *skin);
	readNumber(root->value(key("clear")).toObject(), "duration", skin->clearDuration, 0.05, 4.0);
	return skin;
}

SkinPtr findSkin(const QString &baseDir, const QString &userSkinsDir, const QString &requested)
{
	// The last argument makes the built-in skin, whose pictures are all null images.
	return orb::findSkin(baseDir, userSkinsDir, requested, fallbackSkinName(), loadSkin,
			     [] { return SkinPtr(std::make_shared<const Skin>()); });
}

SkinPtr applyCornerOption(const SkinPtr &skin, const QString &option)
{
	// A null skin passes straight through, whatever the option.
	if (!skin || option.isEmpty()) {
		return skin;
	}
	// Any non-empty option yields a new object, even if nothing changes: "round" on a corner of
	// 0.3 returns a copy that still has 0.3.
	auto copy = std::make_shared<Skin>(*skin);
	if (option == u"square") {
		copy->dieCorner = 0.0;
	} else if (copy->dieCorner <= 0.0) {
		copy->dieCorner = 0.18;
	}
	return copy;
}

} // namespace dice
