#pragma once
// A grid that puts as many equal columns in a row as fit, each at least a given width, and
// stretches every item to fill its cell. Rows are as tall as their tallest item. The layout
// reports its height for a width, so a scrolling column above it grows and shrinks with it.

#include <QLayout>
#include <QList>

namespace velmora {

class AdaptiveGrid : public QLayout {
public:
    AdaptiveGrid(int minimumColumnWidth, int horizontalSpacing, int verticalSpacing,
                 QWidget* parent = nullptr);
    ~AdaptiveGrid() override;

    // The number of columns for a width inside the margins: at least one.
    int columnsFor(int width) const;
    // Widens the columns, e.g. when a larger font needs more room for the items' texts.
    void setMinimumColumnWidth(int width);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_minimumColumnWidth;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};

} // namespace velmora
