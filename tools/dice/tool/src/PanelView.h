// What the dice panel shows for one look state text: plain data, so the rules
// can be checked without widgets or OBS.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dice {

struct PanelView {
	enum class Result { Empty, Moving, Faces };

	QString phase;       // "idle" when the state has none
	bool ready = false;  // a state text exists and the dice do not move
	bool moving = false; // rolling or clearing
	int count = 1;
	bool countEnabled = false;
	bool rollVisible = false;
	bool rollEnabled = false;
	bool nextClearVisible = false;
	bool nextClearEnabled = false;
	Result result = Result::Empty;
	QList<int> faces; // with Result::Faces
};

// An empty text (no renderer host) reads like an idle state that is not ready.
PanelView panelViewFor(const QByteArray &stateText);

// The faces a self-test force file asks for: its "faces" array, else empty.
QJsonArray forcedFacesOf(const QJsonObject &request);

} // namespace dice
