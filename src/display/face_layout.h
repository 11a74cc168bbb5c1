#pragma once
// Where each part of the face goes for a given area: rectangles and fonts, all measured in
// fractions of the face's own width W and height H so the same picture scales from the small
// preview to a 4K screen. Texts shrink to fit down to each one's smallest scale and only then are
// cut with an ellipsis; the message takes at most two lines. A row level with the logo keeps to
// the width between the logo and its mirror image at the other edge, so it never runs under it. The main
// column is kept clear of the bottom line by shrinking its texts when the face is short.

#include <optional>
#include <vector>

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include "display/face_model.h"

namespace velmora {

// The families the face draws with: the desktop's own for the words, and for the big time one of
// the typefaces Velmora carries, so the time looks the same on every machine and on the browser page.
struct FaceFonts {
    QString system; // titles, the message and the bottom line
    QString standard;
    QString rounded;
    QString mono;
    QString serif;

    QString family(TimeFont font) const;
    // Loads the carried typefaces once (after the application object exists).
    static const FaceFonts& installed();
    // Every role drawn in one family (tests use a carried font so results do not depend on the machine).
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

// One piece of a line as drawn: `text` starting `x` pixels after the line's start.
struct GlyphRun {
    double x;
    QString text;
};
// The pieces a line is drawn in; with `equalDigits` each digit alone, in the middle of a cell as wide
// as the widest digit. `advance`, when given, receives the line's whole width.
std::vector<GlyphRun> lineRuns(const QFont& font, const QString& text, bool equalDigits,
                               double* advance = nullptr);
// The width of a line; with `equalDigits` each digit counts as wide as the widest digit.
double textWidth(const QFont& font, const QString& text, bool equalDigits);
// The room a line needs to be drawn centred in it with none of its ink outside: its width plus
// twice the farthest any glyph reaches past the line's start or end.
double lineRoom(const QFont& font, const QString& text, bool equalDigits);
double digitCell(const QFont& font);

} // namespace velmora
