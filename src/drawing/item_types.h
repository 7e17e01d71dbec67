#pragma once
// Graphics item type numbers of every annotation and chrome class, and the
// shared reference through which annotation items are owned.
//
// Ownership: every annotation (and chrome) item is created with
// std::make_shared and never deleted by hand. The canvas scene holds one
// reference for each item on it, commands and tools hold their own, and the
// item dies with its last reference. The canvas scene takes its items off
// before QGraphicsScene's destructor could delete them, so Qt never deletes
// a shared item.
#include <QGraphicsItem>

#include <atomic>
#include <memory>

using ItemPtr = std::shared_ptr<QGraphicsItem>;

namespace item_type {
inline constexpr int STROKE = QGraphicsItem::UserType + 1;
inline constexpr int LINE = QGraphicsItem::UserType + 2;
inline constexpr int ARROW = QGraphicsItem::UserType + 3;
inline constexpr int RECTANGLE = QGraphicsItem::UserType + 4;
inline constexpr int CIRCLE = QGraphicsItem::UserType + 5;
inline constexpr int TRIANGLE = QGraphicsItem::UserType + 6;
inline constexpr int TEXT = QGraphicsItem::UserType + 7;
// Chrome: on-canvas feedback that is never an annotation.
inline constexpr int SELECTION_HANDLES = QGraphicsItem::UserType + 101;
inline constexpr int ERASER_HIGHLIGHT = QGraphicsItem::UserType + 102;
// A canvas keeps its annotations in groups of its own, neither annotation
// nor chrome (see CanvasScene).
inline constexpr int CANVAS_GROUP = QGraphicsItem::UserType + 201;
} // namespace item_type

inline bool is_annotation_item(const QGraphicsItem *item)
{
    return item && item->type() >= item_type::STROKE && item->type() <= item_type::TEXT;
}

inline bool is_chrome_item(const QGraphicsItem *item)
{
    return item && (item->type() == item_type::SELECTION_HANDLES || item->type() == item_type::ERASER_HIGHLIGHT);
}

// Whether `item` stands on its canvas by itself rather than as a part of
// another item: top-level, or in one of the canvas's groups.
inline bool stands_alone(const QGraphicsItem *item)
{
    const QGraphicsItem *parent = item ? item->parentItem() : nullptr;
    return item && (!parent || parent->type() == item_type::CANVAS_GROUP);
}

// Live instances of annotation items, all kinds together; lifetime tests
// read it to prove that nothing leaks and nothing dies early.
int annotation_items_alive();

// Per-class live instance count, mixed into every annotation and chrome class.
template <class T>
class InstanceCounter {
public:
    InstanceCounter() noexcept { _alive.fetch_add(1); }
    InstanceCounter(const InstanceCounter &) noexcept { _alive.fetch_add(1); }
    InstanceCounter &operator=(const InstanceCounter &) = default;
    ~InstanceCounter() { _alive.fetch_sub(1); }
    static int instances() noexcept { return _alive.load(); }

private:
    inline static std::atomic<int> _alive{0};
};
