// What the reel renderer's tests share: the GUI application the card numbers'
// fonts need, and a transparent frame to paint into.
#pragma once

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace reel::test {

class GuiEnvironment : public testing::Environment {
public:
	void SetUp() override
	{
		static int argc = 1;
		static char name[] = "reel-test";
		static char *argv[] = {name, nullptr};
		m_app = std::make_unique<QGuiApplication>(argc, argv);
	}
	void TearDown() override { m_app.reset(); }

private:
	std::unique_ptr<QGuiApplication> m_app;
};

inline QImage blank(int w, int h)
{
	QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	return image;
}

} // namespace reel::test
