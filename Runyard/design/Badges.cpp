/*
 * Draws the square badges of command types, from an SVG in the resources when there is one and
 * otherwise as white letters on a rounded tile coloured by category. Painting and icons both go
 * through badgePixmap, which renders on demand and keeps results in a shared pixmap cache by asset
 * name, size and device ratio. The icon engine wraps the same path for QIcon and adds the dimmed
 * disabled look. Names with neither an SVG nor a monogram yield null results and draw nothing.
 */
#include "Runyard/design/Badges.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <array>
#include <cmath>
#include <memory>

#include "Runyard/design/CommandType.h"
#include "Runyard/design/DevicePixmap.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/SvgResourceCache.h"

namespace runyard::design {
namespace {

// The strings are Latin-1 literals with static lifetime. The table's declared size must match its
// entries: too small does not compile, and too large leaves entries with null pointers.
struct Monogram {
    const char* asset;
    const char* letters;
    IconCategory category;
};

using C = IconCategory;

// One entry per badge asset, in catalogue order of the first type that uses it.
constexpr std::array<Monogram, 36> monograms = {{
    {"icon-python", "Py", C::languages},      {"icon-node", "Nd", C::languages},
    {"icon-ruby", "Rb", C::languages},        {"icon-go", "Go", C::languages},
    {"icon-rust", "Rs", C::languages},        {"icon-java", "Jv", C::languages},
    {"icon-php", "Ph", C::languages},         {"icon-perl", "Pl", C::languages},
    {"icon-lua", "Lu", C::languages},         {"icon-dotnet", "Nt", C::languages},
    {"icon-xcode", "Xc", C::tools},           {"icon-bun", "Bn", C::languages},
    {"icon-deno", "Dn", C::languages},        {"icon-npm", "Np", C::packageManagers},
    {"icon-yarn", "Yn", C::packageManagers},  {"icon-pnpm", "Pn", C::packageManagers},
    {"icon-docker", "Dk", C::devops},         {"icon-podman", "Pd", C::devops},
    {"icon-kubectl", "K8", C::devops},        {"icon-aws", "Aw", C::devops},
    {"icon-digitalocean", "DO", C::devops},   {"icon-nginx", "Ng", C::webFrameworks},
    {"icon-hugo", "Hu", C::webFrameworks},    {"icon-nextjs", "Nx", C::webFrameworks},
    {"icon-vite", "Vi", C::webFrameworks},    {"icon-webpack", "Wp", C::webFrameworks},
    {"icon-flask", "Fl", C::webFrameworks},   {"icon-django", "Dj", C::webFrameworks},
    {"icon-postgres", "Pg", C::databases},    {"icon-mysql", "My", C::databases},
    {"icon-valkey", "Vk", C::databases},      {"icon-mongodb", "Mg", C::databases},
    {"icon-git", "Gt", C::tools},             {"icon-github", "Gh", C::tools},
    {"icon-shell", ">_", C::tools},           {"icon-ffmpeg", "Ff", C::tools},
}};

// One fill per category; dark enough for white letters to read.
QColor categoryColor(IconCategory category) {
    switch (category) {
    case C::languages: return QColor(47, 109, 214);
    case C::packageManagers: return QColor(196, 86, 24);
    case C::webFrameworks: return QColor(0, 133, 119);
    case C::databases: return QColor(128, 62, 176);
    case C::devops: return QColor(36, 128, 72);
    case C::tools: return QColor(86, 96, 122);
    }
    // Neutral grey for a category value that has no case above.
    return QColor(96, 96, 104);
}

// Exact, case-sensitive match by linear scan. The pointer refers to the static table, so it stays
// valid and must not be deleted; null means no monogram.
const Monogram* findMonogram(const QString& asset) {
    for (const auto& entry : monograms)
        if (asset == QLatin1String(entry.asset)) return &entry;
    return nullptr;
}

// The SVG that overrides a monogram, when the resources carry one. Main thread only.
QSvgRenderer* overrideRenderer(const QString& asset) {
    // Runs before the cache is first used, so the resources are registered by the time it looks
    // for a badge.
    ensureIconResources();
    static SvgResourceCache badges(QStringLiteral(":/badges/"), u'-');
    return badges.renderer(asset);
}

// Draws the monogram into the square `rect`; `devicePixels` decides between one and two letters.
void drawMonogram(QPainter* painter, const QRectF& rect, const Monogram& monogram, qreal devicePixels) {
    QString letters = QString::fromLatin1(monogram.letters);
    // Two letters blur together at small sizes: at 16 device pixels "Py" becomes "P", while at 20
    // both letters stay.
    if (devicePixels < 20) letters = letters.left(1);
    const qreal side = rect.width();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, side * 0.24, side * 0.24);
    painter->fillPath(shape, categoryColor(monogram.category));
    // A lone letter gets a larger share of the tile: side 16 gives 10.56, rounded to 11, and two
    // letters at side 32 give 15.36, rounded to 15. The floor of 1 keeps a tiny square from asking
    // for a font of size zero.
    QFont font = systemFont(std::max(1, int(std::lround(side * (letters.size() > 1 ? 0.48 : 0.66)))), QFont::Bold);
    if (letters.size() > 1) font.setLetterSpacing(QFont::PercentageSpacing, 94);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(rect, Qt::AlignCenter, letters);
    painter->restore();
}

void drawBadge(QPainter* painter, const QRectF& square, const QString& asset) {
    // An SVG wins even where a monogram exists, so adding one to the resources replaces the
    // letters without touching the table.
    if (QSvgRenderer* svg = overrideRenderer(asset)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        svg->render(painter, square);
        painter->restore();
        return;
    }
    if (const Monogram* monogram = findMonogram(asset))
        drawMonogram(painter, square, *monogram, square.width() * deviceRatio(painter));
}

class BadgeIconEngine : public QIconEngine {
  public:
    explicit BadgeIconEngine(QString asset) : asset_(std::move(asset)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        // Multiplies the opacity already set, so an icon inside a half-faded widget is drawn at a
        // quarter when disabled.
        if (mode == QIcon::Disabled) painter->setOpacity(painter->opacity() * 0.5);
        paintBadge(painter, rect, asset_);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // Badges are square, so the shorter side decides: a request for 32 by 20 gives a badge of
        // side 20, which actualSize reports too.
        QPixmap pixmap = badgePixmap(asset_, std::min(size.width(), size.height()), scale);
        if (mode != QIcon::Disabled || pixmap.isNull()) return pixmap;
        // Dims into a new pixmap, leaving the cached full-strength one unchanged for other users.
        QPixmap dimmed(pixmap.size());
        // size() counts device pixels, while drawing uses logical ones. Without the same ratio
        // here, a 40-pixel badge at ratio 2 would cover only the top left quarter of the copy.
        dimmed.setDevicePixelRatio(pixmap.devicePixelRatio());
        dimmed.fill(Qt::transparent);
        QPainter painter(&dimmed);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, pixmap);
        return dimmed;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    // QIcon clones its engine when a shared icon has to detach; the asset name is the only state
    // to carry over.
    QIconEngine* clone() const override { return new BadgeIconEngine(asset_); }
    QString key() const override { return QStringLiteral("runyard-badge"); }
    QString iconName() override { return asset_; }

  private:
    QString asset_;
};

} // namespace

bool hasBadge(const QString& assetName) {
    // The table is searched first, so the SVG lookup runs only for names without a monogram.
    return findMonogram(assetName) != nullptr || overrideRenderer(assetName) != nullptr;
}

// Lists the monogram table only; a badge that exists solely as an SVG passes hasBadge but is not
// named here.
QStringList badgeAssetNames() {
    QStringList names;
    for (const auto& entry : monograms) names << QString::fromLatin1(entry.asset);
    return names;
}

// Returns the full letters even when an SVG is drawn in their place or a small size shows just the
// first.
QString badgeMonogram(const QString& assetName) {
    const Monogram* monogram = findMonogram(assetName);
    return monogram ? QString::fromLatin1(monogram->letters) : QString();
}

QIcon badgeIcon(const QString& assetName) {
    if (!hasBadge(assetName)) return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new BadgeIconEngine(assetName));
}

QPixmap badgePixmap(const QString& assetName, int pixelSize, qreal dpr) {
    if (pixelSize < 1 || !hasBadge(assetName)) return {};
    // The prefix keeps badge entries apart from other pixmaps in the cache. The callback draws at
    // the device size it is given, on an image of ratio 1, so the one-letter limit is tested
    // against real pixels.
    return cachedSquarePixmap(QStringLiteral("ry-badge:") + assetName, pixelSize, dpr, [&](int devicePixels) {
        QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory; clearing it also keeps the corners outside the
        // rounded tile see-through.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawBadge(&painter, QRectF(0, 0, devicePixels, devicePixels), assetName);
        // Ends painting before the image is returned, as the painter's destructor would run only
        // after the return value is made.
        painter.end();
        return image;
    });
}

// False means nothing was drawn, so the caller can paint something else. Otherwise the helper asks
// back for a pixmap of the size and ratio it needs.
bool paintBadge(QPainter* painter, const QRectF& rect, const QString& assetName) {
    if (!hasBadge(assetName)) return false;
    return paintCentredSquare(painter, rect,
                              [&](int pixelSize, qreal dpr) { return badgePixmap(assetName, pixelSize, dpr); });
}

} // namespace runyard::design
