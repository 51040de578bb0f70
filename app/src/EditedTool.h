// The tool open in the settings window: its manifest data, its loaded look,
// what the look offers and what the user is editing.
#pragma once

#include "orb/LookHost.h"
#include "orb/ToolManifest.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace orb {

// (id, label) pairs in the look's order.
using LookItemList = QList<QPair<QString, QString>>;

// The widgets of one slot row; they belong to the editor page.
struct SlotRow {
	QLabel *thumbnail = nullptr;
	QLabel *file = nullptr;
	QPushButton *remove = nullptr;
};

struct EditedTool {
	// As read, without error; its toolDir is handed to the look as its base folder.
	ToolManifest manifest;
	LookHost host; // unloaded when the tool goes, after everything below
	LookItemList slotItems;
	LookItemList actionItems;
	QMap<QString, QString> currentImages; // slot id -> absolute picture path; only slots with a picture
	QMap<QString, QString> savedImages;
	QMap<QString, QString> currentOptions; // option id -> value, one per option; "" is the look's default
	QMap<QString, QString> savedOptions;
	QMap<QString, QImage> thumbnails;
	QMap<QString, SlotRow> slotRows;
	QMap<QString, QComboBox *> optionCombos;
	QLabel *lookNotice = nullptr; // on the current page while lookUnreadable holds
	QString lookDir;
	// look.json was there at opening but could not be read or was not valid:
	// the tool opened empty, and the next save keeps that file aside.
	bool lookUnreadable = false;
	QImage frame; // design size, premultiplied ARGB; every preview render paints into it
};

} // namespace orb
