// tallyconf's pictures as a program linking them sees them: each one present, decodable and at the
// size the dialog lays out, opaque where the dialog paints it as a plain picture.
#include "tests/art/art_loader.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <algorithm>
#include <string>

namespace {

using kelm::test::loadArt;

// Which checks a picture gets: Transparent ones must carry alpha with a clear top-left corner,
// Opaque ones must have no alpha channel at all.
enum class Background { Transparent, Opaque };

TEST(ArtResourcesTest, EachPictureLoadsAtItsSize)
{
    struct Case {
        const char* name;
        int width;
        int height;
        Background background;
    };
    const Case cases[] = {
        {"tallyconf.png", 256, 256, Background::Transparent}, {"lamp_red.png", 64, 64, Background::Transparent},
        {"lamp_green.png", 64, 64, Background::Transparent},  {"lamp_grey.png", 64, 64, Background::Transparent},
        {"banner.png", 602, 140, Background::Opaque},         {"about.png", 602, 311, Background::Opaque},
    };
    for (const Case& c : cases) {
        // Names the picture in every failure message, so the loop shows which of the six failed.
        SCOPED_TRACE(c.name);
        const QImage image = loadArt(c.name);
        // An ASSERT failure returns from the whole test, so the pictures after a missing one go
        // unchecked.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        if (c.background == Background::Opaque) {
            EXPECT_FALSE(image.hasAlphaChannel()) << "24-bit colour expected";
        } else {
            // Asserted first, since reading the corner's alpha only means something when the image
            // has an alpha channel.
            ASSERT_TRUE(image.hasAlphaChannel());
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner should be see-through";
        }
    }
}

// A lamp in the wrong colour tells the administrator the opposite of the truth.
TEST(ArtResourcesTest, EachLampShowsItsColour)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*looksRight)(const QColor&);
    };
    const Case cases[] = {
        {"lamp_red.png", [](const QColor& c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 80; }},
        {"lamp_green.png", [](const QColor& c) { return c.green() > c.red() + 60 && c.green() > c.blue() + 30; }},
        {"lamp_grey.png",
         [](const QColor& c) {
             // Grey means the channels lie close together: (120, 130, 150) spreads 30 and passes,
             // while (100, 100, 160) spreads 60 and fails.
             return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 40;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = loadArt(c.name);
        ASSERT_FALSE(image.isNull());
        // The centre is sampled because the corners are transparent; it must be fully opaque.
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        EXPECT_EQ(centre.alpha(), 255);
        EXPECT_TRUE(c.looksRight(centre)) << centre.name().toStdString();
    }
}

TEST(ArtIconThemeTest, EverySizeIsRenderedSquareWithATransparentCorner)
{
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        // For size 16 this reads KELM_ICON_DIR/16x16/apps/kelm-tallyconf.png, one file per themed
        // size.
        const std::string path = std::string(KELM_ICON_DIR) + "/" + std::to_string(size) + "x" + std::to_string(size) +
                                 "/apps/kelm-tallyconf.png";
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 128);
        EXPECT_EQ(image.pixelColor(size / 2, size / 2).alpha(), 255);
    }
}

} // namespace
