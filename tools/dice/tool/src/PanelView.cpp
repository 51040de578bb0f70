/*
 * Turns a look state text into the flags, count and faces the panel shows. Text that is no JSON
 * object reads as an empty one, so the phase falls back to idle and the count to 1. The phase then
 * decides which buttons and which kind of result appear.
 */
#include "PanelView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace dice {

PanelView panelViewFor(const QByteArray &stateText)
{
	const QJsonDocument doc = QJsonDocument::fromJson(stateText);
	const QJsonObject state = doc.isObject() ? doc.object() : QJsonObject();

	PanelView view;
	const QJsonValue phase = state.value(QStringLiteral("phase"));
	view.phase = phase.isString() ? phase.toString() : QStringLiteral("idle");
	const bool shown = view.phase == QLatin1String("shown");
	const bool idle = view.phase == QLatin1String("idle");
	view.moving = view.phase == QLatin1String("rolling") || view.phase == QLatin1String("clearing");
	// Tests the raw text, not the parsed state: "{}" gives an enabled Roll button, an empty text a
	// visible but disabled one.
	view.ready = !stateText.isEmpty() && !view.moving;

	const QJsonValue count = state.value(QStringLiteral("count"));
	view.count = count.isDouble() ? count.toInt() : 1;

	view.countEnabled = view.ready;
	view.rollVisible = idle;
	view.rollEnabled = idle && view.ready;
	view.nextClearVisible = shown;
	view.nextClearEnabled = shown && view.ready;

	if (shown) {
		view.result = PanelView::Result::Faces;
		for (const QJsonValue &face : state.value(QStringLiteral("result")).toArray()) {
			// A face that is no number becomes 0 and keeps its place: [6, "x"] gives 6, 0.
			view.faces.append(face.isDouble() ? face.toInt() : 0);
		}
	} else {
		view.result = view.moving ? PanelView::Result::Moving : PanelView::Result::Empty;
	}
	return view;
}

QJsonArray forcedFacesOf(const QJsonObject &request)
{
	return request.value(QStringLiteral("faces")).toArray();
}

} // namespace dice
