// A real dice look loaded, driven and unloaded twice in one process through
// the look host.
#include "orb/LookHost.h"
#include "orb/ToolCommon.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Takes a real look through its whole life in the host: load, options, configuration, a roll
// command, one rendered frame, a state query and unload. The calls go through the api record with
// the handle the look created, and both are used only between load and unload. The second round
// shows that the library can be loaded again in the same process.
TEST(RealLook, LoadsAndUnloadsTwice)
{
	QTemporaryDir base;
	ASSERT_TRUE(base.isValid());
	for (int round = 0; round < 2; ++round) {
		SCOPED_TRACE(round);
		orb::LookHostPtr host(new orb::LookHost());
		ASSERT_EQ(host->load(QString::fromUtf8(REAL_LOOK_PATH), base.path()), 0u);
		ASSERT_NE(host->api, nullptr);
		ASSERT_NE(host->handle, nullptr);

		// Its options come through the filter intact.
		ASSERT_FALSE(host->options.isEmpty());
		const orb::OptionInfo &first = host->options.front();
		ASSERT_FALSE(first.choices.isEmpty());
		EXPECT_TRUE(host->setOption(first.key, first.choices.back().first));
		// The empty value passes although it is not among the listed choices.
		EXPECT_TRUE(host->setOption(first.key, QString()));
		EXPECT_FALSE(host->setOption(first.key, QStringLiteral("no such value")));

		orb::configureLook(*host, QJsonObject{{"count", 2}});
		const double t0 = orb::nowSeconds();
		host->api->command(host->handle, "roll", t0);
		QImage frame(64, 64, QImage::Format_ARGB32_Premultiplied);
		// The frame is asked for 50 ms after the roll, on the same clock. The last argument is the
		// row stride in bytes: 64 pixels of 4 bytes give 256.
		const int32_t result = host->api->render(host->handle, t0 + 0.05, frame.bits(), 64, 64,
							 static_cast<uint32_t>(frame.bytesPerLine()));
		EXPECT_TRUE(result == 0 || result == 1);

		const QJsonDocument state = QJsonDocument::fromJson(host->api->state_json(host->handle));
		ASSERT_TRUE(state.isObject());
		EXPECT_EQ(state.object().value(QStringLiteral("v")).toInt(), 1);
		// Reads back the count that configureLook sent.
		EXPECT_EQ(state.object().value(QStringLiteral("count")).toInt(), 2);

		host->unload();
		EXPECT_EQ(host->module, nullptr);
		EXPECT_EQ(host->handle, nullptr);
	}
}

int main(int argc, char **argv)
{
	QGuiApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
