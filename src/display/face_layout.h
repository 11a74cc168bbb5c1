#pragma once
// Where each part of the face goes for a given area: rectangles and fonts, all measured in
// fractions of the face's own width W and height H so the same picture scales from the small
// preview to a 4K screen. Texts shrink to fit down to each one's smallest scale and are then cut
// with an ellipsis; the message takes at most two lines. The main column is kept clear of the
// bottom line by shrinking its texts when the face is short.

#include <optional>

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include "display/face_model.h"

namespace velmora {

// The families the face draws with. `installed()` picks them once from the machine's fonts.
struct FaceFonts {
    QString system;
    QString rounded;
    QString mono;
    QString serif;

    QString family(TimeFont font) const;
    static const FaceFonts& installed();
    // Every role drawn in one family (tests use a bundled font so results do not depend on the machine).
    static FaceFonts single(const QString& family);
};

struct TextPlace {
    QRectF rect; // the lines' box, centred where the row is centred
    QFont font;
    QStringList lines;        // one line, or two for the message; cut texts end in an ellipsis
    bool equalDigits = false; // every digit drawn in a cell as wide as the widest digit
};

struct FaceLayout {
    QRectF area;
    std::optional<TextPlace> title;
    std::optional<TextPlace> speaker;
    TextPlace time;
    std::optional<QRectF> bar;     // the capsule outline
    std::optional<QRectF> barFill; // the filled part, from the bar's leading end
    double barLine = 1;
    std::optional<QRectF> messageBox;
    double messageRadius = 0;
    std::optional<TextPlace> message;
    std::optional<TextPlace> next;
    std::optional<TextPlace> schedule;
    std::optional<TextPlace> clock;
    std::optional<QRectF> logo;
};

// Keeps the last layout and reuses it while only colours, opacity or progress change, which is
// most frames: the texts change once a second at most.
class FaceLayoutCache {
public:
    const FaceLayout& layout(const FaceModel& model, const QRectF& area, const QSizeF& logoSize,
                             const FaceFonts& fonts = FaceFonts::installed());

private:
    std::optional<FaceModel> m_model;
    QSizeF m_logoSize;
    FaceLayout m_layout;
};

// `logoSize`: the decoded logo's pixel size; empty when there is no logo to show.
FaceLayout layoutFace(const FaceModel& model, const QRectF& area, const QSizeF& logoSize,
                      const FaceFonts& fonts = FaceFonts::installed());

// The width of a line; with `equalDigits` each digit counts as wide as the widest digit.
double textWidth(const QFont& font, const QString& text, bool equalDigits);
double digitCell(const QFont& font);

} // namespace velmora
