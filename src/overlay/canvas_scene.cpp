/*
 * Keeps a drawing scene whose finished annotations are cached in an ink layer, while items being
 * drawn, moved or typed into are painted afresh above it. Registration gives an annotation a
 * stacking rank and usually a parent group, after which it may enter the ink. _drawn records which
 * items the layer shows and the area of each, so an item must pass through the enter and leave
 * steps for its pixels to stay right. paint_layered then combines background, cached ink, live
 * items and foreground in that order. Mouse events go to the current tool before QGraphicsScene
 * sees them.
 */
#include "overlay/canvas_scene.h"

#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/stroke_item.h"
#include "drawing/tools.h"
#include "overlay/presentation_effects.h"
#include "utils/logger.h"

#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QStyleOptionGraphicsItem>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

Q_LOGGING_CATEGORY(lc_canvas_scene, "app.overlay.canvas_scene")

namespace {

// Antialiasing may reach a pixel or so beyond an item's bounding rectangle.
constexpr double INK_FRINGE = 2.0;
// A lifted item larger than a 4K screen in device pixels is painted as
// vectors rather than held as an image.
constexpr qint64 MAX_LIFTED_PIXELS = qint64(3840) * 2160;

// The item data key under which an item keeps its stacking rank.
constexpr int STACK_RANK_KEY = 0x5354;
// Members a group takes before the next annotation on top starts another:
// a change costs Qt a visit of each group and of each member of its own.
constexpr int GROUP_SIZE = 16;

// The serial leads each stacking rank, which lets a scene tell its own ranks from those another
// scene left on an item. The atomic counter keeps serials distinct even when scenes are built on
// different threads.
quint64 next_canvas_serial()
{
    static std::atomic<quint64> serial{1};
    return serial.fetch_add(1);
}

// Widens the bounds by the fringe on each side: an item covering (0, 0, 10, 10) gives (-2, -2, 14,
// 14). Invalidating less than this would leave antialiased edges behind.
QRectF ink_rect(const QGraphicsItem *item)
{
    return item->sceneBoundingRect().adjusted(-INK_FRINGE, -INK_FRINGE, INK_FRINGE, INK_FRINGE);
}

// Monotonic, so setting the system clock cannot make a ripple's age jump. Its zero point is
// arbitrary; only the difference between two readings means anything.
double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// A parent that holds a band of neighbouring ranks. It sits at the origin without a transform, so
// making an item its child does not move the item.
class CanvasScene::Group final : public QGraphicsItem {
public:
    Group()
    {
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    // Lets removeItem and _without_groups recognise a group by its type alone; the static_cast in
    // removeItem relies on it.
    int type() const override { return item_type::CANVAS_GROUP; }
    // Nothing, and far from the scene: Qt's index would otherwise list
    // every group for any query near the origin.
    QRectF boundingRect() const override { return QRectF(1e7, 1e7, 0, 0); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
    // Kept in step by _register and removeItem, and compared with GROUP_SIZE when a new group may
    // be due.
    int members = 0;
};

CanvasScene::CanvasScene(HistoryManager *history, QObject *parent)
    : QGraphicsScene(parent), _history(history), _tool(create_tool(ToolId::CURSOR)), _clock(&steady_seconds),
      _serial(next_canvas_serial()),
      _ink([this](QPainter &painter, const std::vector<QRectF> &rects) { _paint_ink(painter, rects); },
           [this](QPainter &painter, const QGraphicsItem *item) {
               // The item may have been hidden, lifted or focused since it was handed to the
               // layer. Checking again keeps it from being painted both here and live.
               if (_in_ink(item))
                   _paint_item(painter, item, ink_rect(item), nullptr);
           },
           [this](QPainter &painter, const QGraphicsItem *item, const QRectF &rect) {
               // The final argument paints at full opacity, because live_item_grew hands the
               // item's own opacity to the layer separately.
               _paint_item_at(painter, item, item->sceneTransform() * painter.worldTransform(), rect, nullptr, true);
           })
{
    // Until set_ink_screens is given real screens, the scene rectangle stands as the single screen
    // and follows each change of size.
    connect(this, &QGraphicsScene::sceneRectChanged, this, [this](const QRectF &rect) {
        if (!_ink_screens_given)
            _ink.set_screens({{rect, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0}});
    });
    connect(this, &QGraphicsScene::focusItemChanged, this, &CanvasScene::_on_focus_item_changed);
    if (!history)
        qCWarning(lc_canvas_scene, "Canvas scene built without a history; tool input will be ignored");
}

CanvasScene::~CanvasScene()
{
    // Makes _in_ink answer false from here on, so no item joins the layer again during teardown.
    _closing = true;
    // QGraphicsScene's destructor may still report focus changes; the
    // members those handlers use are gone by then.
    QObject::disconnect(this, nullptr, this, nullptr);
    // The tool may still hold an item in mid-gesture; let it go while the
    // scene is whole.
    _tool.reset();
    // Must come before the base destructor, which deletes whatever items are still in the scene,
    // although these belong to the references in _refs.
    _release_all_items();
}

// Uses the base class's removeItem on purpose: the scene's own one erases from _refs, which would
// invalidate the iterator of this loop.
void CanvasScene::_release_all_items()
{
    // The groups stay, empty, for Qt's destructor to delete.
    for (const auto &entry : _refs)
        if (entry.second->scene() == this)
            QGraphicsScene::removeItem(entry.second.get());
    // Items still referenced by commands survive this; the rest die here.
    _refs.clear();
    // These hold plain item pointers, which could dangle once the references are gone.
    _ranked.clear();
    _rank.clear();
}

HistoryManager *CanvasScene::history() const
{
    return _history.data();
}

// ---- tool and settings --------------------------------------------------------

void CanvasScene::set_tool(std::unique_ptr<DrawingTool> tool)
{
    // The outgoing tool is deactivated while it still exists, so it can let go of what it has in
    // the scene. A null argument selects the cursor tool, as at construction.
    deactivate_current_tool();
    _tool = tool ? std::move(tool) : create_tool(ToolId::CURSOR);
    qCDebug(lc_canvas_scene, "Active drawing tool set to %s", to_string(_tool->tool_id()).data());
}

void CanvasScene::deactivate_current_tool()
{
    // An exception from the tool is logged and goes no further, so set_tool still gets to replace
    // it.
    if (_tool)
        _call_tool("deactivate", [this] { _tool->deactivate(*this); });
}

void CanvasScene::set_current_pressure(double pressure)
{
    // Values outside the range are pulled to the nearer end: 1.3 is stored as 1.
    _current_pressure = std::clamp(pressure, 0.0, 1.0);
}

void CanvasScene::set_screen_mode(const QString &mode)
{
    _screen_mode = mode;
    update();
}

// ---- items ----------------------------------------------------------------------

void CanvasScene::addItem(const ItemPtr &item)
{
    if (!item || _drawn.count(item.get()))
        return;
    // Registration comes first, then visibility, then the ink, because _in_ink turns away an item
    // that is hidden or not yet held in _refs.
    _register(item);
    item->setVisible(_ink_visible);
    _enter_ink(item.get(), true);
}

void CanvasScene::put_back(const ItemPtr &item)
{
    if (!item || _drawn.count(item.get()))
        return;
    // The item returns under its old rank if that is still free. The result tells whether anything
    // drawn lies above it: if so, its area has to be repainted in stacking order rather than drawn
    // over.
    const bool on_top = _register(item, true);
    item->setVisible(_ink_visible);
    _enter_ink(item.get(), on_top);
}

void CanvasScene::add_chrome(const ItemPtr &item)
{
    if (!item)
        return;
    // Marked before registering, since _register reads this set to keep chrome out of the ranks
    // and groups. Its visibility is left as the caller set it.
    _chrome.insert(item.get());
    _register(item);
}

void CanvasScene::add_live(const ItemPtr &item)
{
    if (!item)
        return;
    // Marked before adding, so that _register gives the item no group and _enter_ink passes it
    // over. It still takes a rank for its later place in the stack.
    _live.insert(item.get());
    addItem(item);
}

// Gives an empty rank when the item has none or got it from another scene: in the scene with
// serial 8, a stored {7, 3} is turned down.
CanvasScene::StackRank CanvasScene::_stored_rank(const QGraphicsItem *item) const
{
    StackRank rank = item->data(STACK_RANK_KEY).value<StackRank>();
    return !rank.isEmpty() && rank.front() == _serial ? rank : StackRank();
}

// Puts an item into the scene and returns whether it is above all drawn ink. The rank is the
// caller's, else the stored one if in_place, else a fresh one. An item already in this scene is
// left as it is and gives false.
bool CanvasScene::_register(const ItemPtr &item, bool in_place, StackRank rank)
{
    // An item can be in only one scene at a time, so it leaves the other first.
    if (item->scene() && item->scene() != this)
        detach(item);
    if (item->scene() == this)
        return false;
    // This reference keeps the item alive while Qt and the rank maps hold plain pointers to it.
    _refs[item.get()] = item;
    // Chrome stacks by its own z above all ink, outside the groups.
    if (_chrome.count(item.get())) {
        QGraphicsScene::addItem(item.get());
        update(ink_rect(item.get()));
        return true;
    }
    if (rank.isEmpty() && in_place)
        rank = _stored_rank(item.get());
    // A rank can belong to one item only, so a taken one is replaced by a fresh one on top. With
    // serial 3 and _next_rank at 12, the item gets {3, 12}.
    if (rank.isEmpty() || _ranked.count(rank))
        rank = {_serial, _next_rank++};
    // Stored on the item itself, so it outlives removal and put_back can find it.
    item->setData(STACK_RANK_KEY, QVariant::fromValue(rank));
    // A gesture's item shows above the finished ink until it is done, as a
    // top-level item: Qt's own painting then leaves the groups alone for it.
    Group *group = _live.count(item.get()) ? nullptr : _group_for(rank);
    if (group) {
        // Joins the scene with its group, above the group's members: under
        // the first item ranked above it when that is one of them.
        item->setParentItem(group);
        ++group->members;
    } else {
        QGraphicsScene::addItem(item.get());
    }
    bool on_top = true;
    const auto above = _ranked.upper_bound(rank);
    if (above != _ranked.end()) {
        // stackBefore works between siblings only. If the next higher item is in another group,
        // the order of the groups already decides.
        if (group && above->second->parentItem() == group)
            item->stackBefore(above->second);
        // Higher items that are not in the ink do not count. An item returning at {1, 4} is still
        // on top if {1, 5} is live, but not if {1, 6} is drawn.
        for (auto it = above; it != _ranked.end() && on_top; ++it)
            on_top = !_drawn.count(it->second);
    }
    _ranked.emplace(rank, item.get());
    _rank[item.get()] = rank;
    update(ink_rect(item.get()));
    return on_top;
}

// Groups are sorted by their starting rank, and a rank belongs to the last group starting at or
// below it. With groups at {1, 1} and {1, 17}, rank {1, 9} joins the first.
CanvasScene::Group *CanvasScene::_group_for(const StackRank &rank)
{
    const auto after = std::upper_bound(_groups.begin(), _groups.end(), rank,
                                        [](const StackRank &r, const auto &group) { return r < group.first; });
    // A rank below every group lowers the first group's start. A new group cannot serve here,
    // because Qt would stack it above the existing ones.
    if (after == _groups.begin() && !_groups.empty()) {
        _groups.front().first = rank;
        return _groups.front().second;
    }
    if (after != _groups.begin()) {
        Group *group = std::prev(after)->second;
        // A new group on top must not come under a member of the one below.
        const bool above_all = _ranked.empty() || _ranked.rbegin()->first < rank;
        // The size limit holds for the last group only. A rank falling between two groups joins
        // the lower one however full it is, since a group added now would end up above both.
        if (after != _groups.end() || group->members < GROUP_SIZE || !above_all)
            return group;
    }
    auto *group = new Group;
    QGraphicsScene::addItem(group);
    // Appending keeps the list sorted, as this point is reached only with no groups yet or with a
    // rank above the last group's start. Qt owns the group; the list holds a plain pointer.
    _groups.emplace_back(rank, group);
    return group;
}

QList<QGraphicsItem *> CanvasScene::_without_groups(QList<QGraphicsItem *> list)
{
    list.removeIf([](const QGraphicsItem *item) { return item->type() == item_type::CANVAS_GROUP; });
    return list;
}

QList<QGraphicsItem *> CanvasScene::items(Qt::SortOrder order) const
{
    return _without_groups(QGraphicsScene::items(order));
}

// Takes the item out of the ink, the scene and the scene's records, and returns the reference,
// which may now be the last one. The result is null for an item the scene does not hold. The rank
// stored on the item stays for put_back.
ItemPtr CanvasScene::removeItem(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    ItemPtr ref = item_ref(item);
    // Finishing a text may take it off and put it back on; do it first,
    // while the item is whole and this function holds a reference.
    if (item->hasFocus())
        item->clearFocus();
    bool shown = item->isVisible();
    const bool was_growing = _growing.erase(item) > 0;
    if (const auto drawn = _drawn.find(item); was_growing && drawn != _drawn.end()) {
        // Its command usually puts it straight back on top, and the screen
        // already shows it: keep its pixels, and repaint only if it does not
        // come back.
        const QRectF rect = drawn->second;
        if (_ink.live_item() == item)
            _ink.finish_live();
        else
            _ink.set_aside(item, rect);
        // With the entry gone, _leave_ink below finds nothing to do and the layer's pixels stay
        // valid.
        _drawn.erase(drawn);
        shown = false;
        // Runs when control is back in the event loop, after a command that re-adds the item in
        // the same call has finished. The weak pointer does not keep a dropped item alive, and the
        // scene as context cancels the call if the scene goes first.
        QTimer::singleShot(0, this, [this, rect, kept = std::weak_ptr<QGraphicsItem>(ref)] {
            const ItemPtr back = kept.lock();
            if (!back || !_drawn.count(back.get()))
                update(rect);
        });
    }
    _leave_ink(item);
    // The cached image is matched by address, so it must not outlast the item: a new item could be
    // given the same address.
    if (_lifted.erase(item) && _lifted_image.item == item)
        _lifted_image = {};
    if (item->scene() == this) {
        if (shown)
            update(ink_rect(item));
        // The parent is read before Qt removes the item, because removal also detaches it from its
        // group.
        if (QGraphicsItem *parent = item->parentItem(); parent && parent->type() == item_type::CANVAS_GROUP)
            --static_cast<Group *>(parent)->members;
        QGraphicsScene::removeItem(item);
    }
    // Live painting may have last shown the item somewhere other than its present rectangle, so
    // that area is repainted as well.
    if (const auto painted = _live_painted.find(item); painted != _live_painted.end()) {
        update(painted->second);
        _live_painted.erase(painted);
    }
    _refs.erase(item);
    _cover.erase(item);
    // Both maps are cleared together. This frees the rank, so that the item can claim it again on
    // its return.
    if (const auto rank = _rank.find(item); rank != _rank.end()) {
        _ranked.erase(rank->second);
        _rank.erase(rank);
    }
    _live.erase(item);
    _chrome.erase(item);
    return ref;
}

// Moves a finished item from the ink to live painting, so that dragging it does not redraw the ink
// at each step. Marking it live comes before _leave_ink, so _in_ink already excludes it when its
// area is redrawn. Unknown and already live items are ignored.
void CanvasScene::lift(const QGraphicsItem *item)
{
    if (!item || !_refs.count(item) || !_live.insert(item).second)
        return;
    _lifted.insert(item);
    _leave_ink(item);
    update(ink_rect(item));
}

// Ends a lift, or hands an item added as live to the ink. It enters as not on top, since others
// may rank above it, and so its area is redrawn in order.
void CanvasScene::put_down(const QGraphicsItem *item)
{
    if (_lifted.erase(item) && _lifted_image.item == item)
        _lifted_image = {};
    if (!item || !_live.erase(item) || !_refs.count(item))
        return;
    _enter_ink(item, false);
    update(ink_rect(item));
}

void CanvasScene::item_changed(const QGraphicsItem *item)
{
    const auto drawn = _drawn.find(item);
    if (drawn == _drawn.end())
        return;
    // The old area must be read here, before _leave_ink erases the entry; the item's own rectangle
    // already describes its new state.
    update(drawn->second);
    _leave_ink(item);
    _enter_ink(item, false);
    update(ink_rect(item));
}

// Lets the layer draw a stroke bit by bit, with scene_rect as the part just added. The item stays
// in _live but is also in _growing, which makes _paint_live skip it, while _drawn gathers the area
// covered so far.
void CanvasScene::live_item_grew(const QGraphicsItem *item, const QRectF &scene_rect)
{
    if (!item || scene_rect.isEmpty() || !_live.count(item) || _lifted.count(item) || item->scene() != this ||
        !stands_alone(item) || !item->isVisible())
        return;
    // One stroke grows at a time; one left growing is painted live again.
    if (const QGraphicsItem *other = _ink.live_item(); other && other != item) {
        _ink.drop_live();
        _growing.erase(other);
        if (const auto drawn = _drawn.find(other); drawn != _drawn.end()) {
            update(drawn->second);
            _drawn.erase(drawn);
        }
    }
    QRectF changed = scene_rect;
    if (_growing.insert(item).second) {
        // What live painting showed of it becomes the layer's to show.
        if (const auto painted = _live_painted.find(item); painted != _live_painted.end()) {
            // The first call also takes in what was already painted live: x from 0 to 10 shown
            // before and 10 to 15 new makes 0 to 15.
            changed |= painted->second;
            _live_painted.erase(painted);
        }
        _drawn[item] = changed;
    } else {
        _drawn[item] |= changed;
    }
    _ink.grow_live(item, changed, item->effectiveOpacity());
}

// Puts the pieces at the stroke's place in the stack and, where possible, keeps the pixels they
// share with it, so only the cut is redrawn. An item without a rank is left to the base class.
void CanvasScene::replace_with_pieces(QGraphicsItem *item, const std::vector<ItemPtr> &pieces, const QRectF &changed)
{
    const auto rank = _rank.find(item);
    if (!item || rank == _rank.end()) {
        DrawingCanvas::replace_with_pieces(item, pieces, changed);
        return;
    }
    // A copy, because removeItem below erases the map entry it comes from.
    const StackRank place = rank->second;
    // In its place, opaque pieces paint what the stroke painted outside the
    // cut; translucent ones too unless they may cross each other, where they
    // blend twice as the whole did not: then all of it is drawn again.
    const auto drawn = _drawn.find(item);
    // Compares every pair with the fringe included: pieces 3 units apart count as crossing, since
    // each reaches 2 towards the other.
    const auto apart = [&pieces] {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            for (std::size_t j = i + 1; j < pieces.size(); ++j)
                if (pieces[i] && pieces[j] && ink_rect(pieces[i].get()).intersects(ink_rect(pieces[j].get())))
                    return false;
        return true;
    };
    bool keep_pixels = drawn != _drawn.end() && item->type() == StrokeItem::Type && !_growing.count(item);
    // Opaque needs both full item opacity and a pen alpha of 255. A pen at alpha 128 keeps its
    // pixels only if the pieces lie apart.
    if (keep_pixels)
        keep_pixels = (item->effectiveOpacity() >= 1.0 &&
                       static_cast<const StrokeItem *>(item)->pen().color().alpha() == 255) ||
                      apart();
    if (keep_pixels) {
        // Erased by hand so that removeItem, through _leave_ink, does not invalidate the whole
        // stroke.
        _drawn.erase(item);
        // Still queued: none of its pixels were drawn, so the pieces are.
        keep_pixels = !_ink.forget(item);
        if (!keep_pixels)
            _ink.invalidate(ink_rect(item));
    }
    removeItem(item);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const ItemPtr &piece = pieces[i];
        if (!piece || _drawn.count(piece.get()))
            continue;
        // The added index sorts a piece just after the stroke's rank and before the next: {1, 5}
        // gives {1, 5, 0} and {1, 5, 1}, both below {1, 6}. Cutting a piece again only lengthens
        // its rank.
        StackRank piece_rank = place;
        piece_rank.push_back(i);
        _register(piece, false, piece_rank);
        piece->setVisible(_ink_visible);
        if (!_in_ink(piece.get()))
            continue;
        // The pixels are already in the layer, so the piece is only recorded as their new owner.
        if (keep_pixels)
            _drawn[piece.get()] = ink_rect(piece.get());
        else
            _enter_ink(piece.get(), false);
    }
    if (keep_pixels)
        _ink.invalidate(changed);
}

// Returns the areas where live painting showed an item that has since gone, been hidden or changed
// its rectangle. A moved item keeps its old entry until _paint_live records the new place.
std::vector<QRectF> CanvasScene::take_stale_live_rects()
{
    std::vector<QRectF> stale;
    for (auto it = _live_painted.begin(); it != _live_painted.end();) {
        const QGraphicsItem *item = it->first;
        // _refs is asked first because the pointer may belong to a deleted item; only a held one
        // is dereferenced below.
        const bool still_live = _refs.count(item) && (_live.count(item) || _chrome.count(item) || item == focusItem());
        if (!still_live || !item->isVisible()) {
            stale.push_back(it->second);
            it = _live_painted.erase(it);
            continue;
        }
        if (ink_rect(item) != it->second)
            stale.push_back(it->second);
        ++it;
    }
    return stale;
}

// Decides whether the layer or live painting shows an item. Since it reads visibility, _live,
// _chrome and the focus, those must be up to date before _enter_ink is called.
bool CanvasScene::_in_ink(const QGraphicsItem *item) const
{
    return item && !_closing && item->isVisible() && stands_alone(item) && _refs.count(item) && !_chrome.count(item) &&
           !_live.count(item) && item != focusItem();
}

// Records the item as drawn and asks the layer for its pixels. Pass on_top only if nothing drawn
// ranks above it, as the item then goes over the existing ink; otherwise the area is redrawn in
// stacking order.
void CanvasScene::_enter_ink(const QGraphicsItem *item, bool on_top)
{
    if (!_in_ink(item))
        return;
    const QRectF rect = ink_rect(item);
    _drawn[item] = rect;
    _cover.erase(item);
    if (std::vector<QRectF> cover = ink_cover(item); !cover.empty()) {
        const QTransform to_scene = item->sceneTransform();
        // Antialiasing reaches a device pixel, more than the item's own
        // margin for it once scaled down.
        const double fringe = to_scene.type() <= QTransform::TxTranslate ? 0.0 : INK_FRINGE;
        double area = 0.0;
        for (QRectF &r : cover) {
            r = to_scene.mapRect(r).adjusted(-fringe, -fringe, fringe, fringe);
            area += r.width() * r.height();
        }
        // The cover is kept only if it is smaller than the full rectangle. Ten tiles of 14 by 14
        // add up to 1,960 against 10,000 for a 100 by 100 item, so erasing the item redraws far
        // less.
        if (to_scene.type() != QTransform::TxProject && area < rect.width() * rect.height())
            _cover[item] = std::move(cover);
    }
    if (on_top)
        _ink.add_on_top(item, rect);
    else
        _ink.invalidate(rect);
}

// Works from the rectangle and cover recorded on entry, not from the item's present shape, because
// those tell where its pixels are. An item not in the ink is ignored.
void CanvasScene::_leave_ink(const QGraphicsItem *item)
{
    const auto found = _drawn.find(item);
    if (found == _drawn.end())
        return;
    // A queued item has no pixels in the layer yet.
    const auto cover = _cover.find(item);
    if (!_ink.forget(item)) {
        if (cover == _cover.end()) {
            _ink.invalidate(found->second);
        } else {
            for (const QRectF &rect : cover->second)
                _ink.invalidate(rect);
        }
    }
    if (cover != _cover.end())
        _cover.erase(cover);
    _drawn.erase(found);
}

// Starts the layer over after a change to many items at once. Covers are not worked out again, so
// _leave_ink uses the full rectangle for these items.
void CanvasScene::_refill_ink()
{
    _drawn.clear();
    _cover.clear();
    _ink.invalidate_all();
    for (const auto &entry : _refs)
        if (_in_layer(entry.first))
            _drawn[entry.first] = ink_rect(entry.first);
}

void CanvasScene::_on_focus_item_changed(QGraphicsItem *new_focus, QGraphicsItem *old_focus)
{
    // The item being typed into is painted live.
    if (new_focus)
        _leave_ink(new_focus);
    // An item that lost the focus goes back under whatever ranks above it, hence not on top.
    if (old_focus && !_drawn.count(old_focus))
        _enter_ink(old_focus, false);
}

ItemPtr CanvasScene::item_ref(const QGraphicsItem *item) const
{
    const auto found = _refs.find(item);
    return found == _refs.end() ? nullptr : found->second;
}

void CanvasScene::clear()
{
    // The references are copied because removeItem erases from _refs, which would break a loop
    // over it.
    std::vector<ItemPtr> held;
    held.reserve(_refs.size());
    for (const auto &entry : _refs)
        held.push_back(entry.second);
    for (const ItemPtr &item : held)
        removeItem(item.get());
    // The groups are still in the scene, and Qt deletes them here. _groups must be emptied
    // afterwards, as its pointers are then dead.
    QGraphicsScene::clear();
    _groups.clear();
    _refill_ink();
}

void CanvasScene::set_ink_visible(bool visible)
{
    // Hidden ink is not editable: an open gesture ends and the selection
    // and eraser outline go.
    if (!visible && _ink_visible)
        deactivate_current_tool();
    // addItem and put_back read this flag, so an annotation that arrives while the ink is hidden
    // is hidden too.
    _ink_visible = visible;
    // The list leaves out the groups, which therefore stay visible; a hidden group would hide its
    // children whatever their own setting.
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all)
        item->setVisible(visible);
    _refill_ink();
    update();
    qCDebug(lc_canvas_scene, "Ink visibility set to %s", visible ? "true" : "false");
}

// ---- presentation effects ---------------------------------------------------------

void CanvasScene::set_presentation_tool(std::optional<ToolId> tool)
{
    _presentation_tool = tool;
    update();
    // Without a previous rectangle, the next step that has an effect to show repaints the whole
    // scene instead of a region measured for the former tool.
    _last_effects_rect.reset();
}

void CanvasScene::advance_effect_phase(double delta)
{
    _effect_phase += delta;
    _invalidate_effects_region();
}

// A ripple carries its start time and no timer; its age is worked out from the clock whenever it
// is needed.
void CanvasScene::add_click_ripple(QPointF pos)
{
    _click_ripples.push_back({pos, _clock()});
    update();
}

// Goes by age and not by an empty list, because expired ripples stay listed until the next
// drawForeground drops them.
bool CanvasScene::has_active_ripples() const
{
    const double now = _clock();
    return std::any_of(_click_ripples.begin(), _click_ripples.end(),
                       [now](const Ripple &r) { return now - r.started < _CLICK_RIPPLE_DURATION_S; });
}

// A null clock restores the steady one. Start times are compared with later readings, so the clock
// has to keep one zero point.
void CanvasScene::set_clock(Clock clock)
{
    _clock = clock ? std::move(clock) : Clock(&steady_seconds);
}

// A radius of 30 with a margin of 10 gives a square of side 80 around the centre.
QRectF CanvasScene::_rect_around(QPointF center, double radius)
{
    const double half = radius + _EFFECT_RECT_MARGIN;
    return QRectF(center.x() - half, center.y() - half, 2.0 * half, 2.0 * half);
}

// Joins the area of the active tool at the cursor with those of unexpired ripples, using the
// largest radius each can reach. The result is empty when there is neither.
QRectF CanvasScene::_effects_dirty_rect() const
{
    QRectF area;
    if (_presentation_tool == ToolId::LASER_POINTER)
        area = _rect_around(_cursor_scene_pos, _LASER_POINTER_MAX_RADIUS);
    else if (_presentation_tool == ToolId::SPOTLIGHT)
        area = _rect_around(_cursor_scene_pos, _SPOTLIGHT_HOLE_RADIUS);
    else if (_presentation_tool == ToolId::MAGNIFIER)
        area = _rect_around(_cursor_scene_pos, _MAGNIFIER_MAX_LENS_RADIUS);
    const double now = _clock();
    for (const Ripple &ripple : _click_ripples)
        if (now - ripple.started < _CLICK_RIPPLE_DURATION_S)
            area |= _rect_around(ripple.pos, _CLICK_RIPPLE_MAX_RADIUS);
    return area;
}

// Repaints the previous area together with the present one, since the old picture has to be
// cleared. An effect moving from x 0 to 80 to x 50 to 130 repaints 0 to 130.
void CanvasScene::_invalidate_effects_region()
{
    const QRectF now = _effects_dirty_rect();
    if (!_last_effects_rect) {
        if (!now.isEmpty())
            update();
    } else if (!now.isEmpty() || !_last_effects_rect->isEmpty()) {
        update(now | *_last_effects_rect);
    }
    _last_effects_rect = now;
}

// ---- painting ----------------------------------------------------------------------

void CanvasScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    QColor fill(0, 0, 0, OVERLAY_HIT_TEST_ALPHA);
    if (_screen_mode == QLatin1String(SCREEN_MODE_WHITEBOARD))
        fill = QColor(QLatin1String(WHITEBOARD_COLOR));
    else if (_screen_mode == QLatin1String(SCREEN_MODE_BLACK))
        fill = QColor(QLatin1String(BLACK_SCREEN_COLOR));
    painter->fillRect(rect, fill);
    QGraphicsScene::drawBackground(painter, rect);
}

// Must cover each case in which drawForeground paints, because paint_layered skips that call
// otherwise. Expired ripples still count, as drawForeground is what removes them.
bool CanvasScene::_has_foreground() const
{
    if (foregroundBrush().style() != Qt::NoBrush || !_click_ripples.empty())
        return true;
    return !_effects_suppressed && (_presentation_tool == ToolId::LASER_POINTER ||
                                    _presentation_tool == ToolId::SPOTLIGHT || _presentation_tool == ToolId::MAGNIFIER);
}

void CanvasScene::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsScene::drawForeground(painter, rect);
    if (_effects_suppressed)
        return;
    if (_presentation_tool == ToolId::LASER_POINTER)
        paint_laser_pointer(*painter, _cursor_scene_pos, _effect_phase);
    else if (_presentation_tool == ToolId::SPOTLIGHT)
        paint_spotlight(*painter, rect, _cursor_scene_pos);
    else if (_presentation_tool == ToolId::MAGNIFIER)
        paint_magnifier(*painter, _cursor_scene_pos, _magnifier_pixmap);
    if (_click_ripples.empty())
        return;
    const double now = _clock();
    // A ripple goes once its age reaches the duration, so the progress passed below stays under 1:
    // 0.15 s into a 0.6 s ripple gives 0.25.
    std::erase_if(_click_ripples, [now](const Ripple &r) { return now - r.started >= _CLICK_RIPPLE_DURATION_S; });
    for (const Ripple &ripple : _click_ripples)
        paint_click_ripple(*painter, ripple.pos, (now - ripple.started) / _CLICK_RIPPLE_DURATION_S);
}

void CanvasScene::set_ink_screens(std::vector<InkLayer::Screen> screens)
{
    // An empty list returns to the scene rectangle as the single screen, which then follows
    // sceneRectChanged again.
    _ink_screens_given = !screens.empty();
    if (!_ink_screens_given)
        screens = {{sceneRect(), qGuiApp ? qGuiApp->devicePixelRatio() : 1.0}};
    _ink.set_screens(std::move(screens));
}

// A false result comes before the background, ink or items are drawn, and tells the caller to
// paint by other means.
bool CanvasScene::paint_layered(QPainter &painter, const QRectF &scene_rect, QWidget *widget, bool adopt_ratio)
{
    if (_ink.screens().empty())
        set_ink_screens({});
    if (!_ink.prepare_for(painter, scene_rect, adopt_ratio, _drawn.empty()))
        return false;
    // Saving a painter's state costs about what a pen segment's blit does;
    // the background only fills, and the foreground is mostly empty.
    drawBackground(&painter, scene_rect);
    // The last argument tells whether the layer shows anything besides growing strokes: three
    // drawn with one growing gives true, a lone stroke in progress false.
    if (!_drawn.empty())
        _ink.blit(painter, scene_rect, _drawn.size() > _growing.size());
    _paint_live(painter, scene_rect, widget);
    if (_has_foreground()) {
        painter.save();
        drawForeground(&painter, scene_rect);
        painter.restore();
    }
    return true;
}

void CanvasScene::_paint_item(QPainter &painter, const QGraphicsItem *item, const QRectF &scene_rect,
                              QWidget *widget) const
{
    _paint_item_at(painter, item, item->sceneTransform() * painter.worldTransform(), scene_rect, widget);
}

// Paints one item without its children. to_painter replaces the painter's transform instead of
// adding to it, so it must already include the way to the target.
void CanvasScene::_paint_item_at(QPainter &painter, const QGraphicsItem *item, const QTransform &to_painter,
                                 const QRectF &scene_rect, QWidget *widget, bool opaque) const
{
    const double opacity = opaque ? 1.0 : item->effectiveOpacity();
    if (opacity <= 0.0 || (item->flags() & QGraphicsItem::ItemHasNoContents))
        return;
    // What Qt's own scene painting hands an item.
    QStyleOptionGraphicsItem option;
    const QRectF bounds = item->boundingRect();
    option.state = QStyle::State_None;
    option.rect = bounds.toRect();
    option.exposedRect = bounds;
    if (item->isSelected())
        option.state |= QStyle::State_Selected;
    if (item->isEnabled())
        option.state |= QStyle::State_Enabled;
    if (item->hasFocus())
        option.state |= QStyle::State_HasFocus;
    if (item == mouseGrabberItem())
        option.state |= QStyle::State_Sunken;
    // Only items that asked for it get the exposed part, in their own coordinates and cut to their
    // bounds; others are told to paint everything.
    if (item->flags() & QGraphicsItem::ItemUsesExtendedStyleOption)
        option.exposedRect = item->mapRectFromScene(scene_rect) & bounds;
    painter.save();
    painter.setWorldTransform(to_painter);
    painter.setOpacity(opacity);
    // paint() is not const in Qt; painting changes nothing of the item.
    const_cast<QGraphicsItem *>(item)->paint(&painter, &option, widget);
    painter.restore();
}

// Redraws part of the layer from the bottom item up, so overlapping ink keeps its stacking order.
// Live, chrome and focused items found on the way are skipped.
void CanvasScene::_paint_ink(QPainter &painter, const std::vector<QRectF> &scene_rects) const
{
    QRectF bounds;
    for (const QRectF &rect : scene_rects)
        bounds |= rect;
    // Qt searches by bare bounding rectangles. An item ending at x = 99 can still put its fringe
    // into a rectangle starting at 100, and the wider query finds it.
    const QRectF query = bounds.adjusted(-INK_FRINGE, -INK_FRINGE, INK_FRINGE, INK_FRINGE);
    const QList<QGraphicsItem *> under = items(query, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
    for (const QGraphicsItem *item : under) {
        if (!_in_ink(item))
            continue;
        // Asked only for the rectangles it puts ink in.
        const QRectF reach = ink_rect(item);
        // Under scaling or rotation the fringe has another size in item coordinates, so then every
        // rectangle the item reaches counts as painted.
        const bool moved_only = item->sceneTransform().type() <= QTransform::TxTranslate;
        QRectF exposed;
        for (const QRectF &rect : scene_rects)
            if (reach.intersects(rect) && (!moved_only || may_paint_within(item, item->mapRectFromScene(rect))))
                exposed |= rect;
        if (!exposed.isEmpty())
            _paint_item(painter, item, exposed, nullptr);
    }
}

// Paints a lifted item from a cached image that is reused while it moves by whole device pixels.
// False means that no image can serve, and _paint_live then paints the item directly.
bool CanvasScene::_paint_lifted(QPainter &painter, const QGraphicsItem *item, const QRectF &scene_rect,
                                QWidget *widget) const
{
    const QTransform to_device = item->sceneTransform() * painter.deviceTransform();
    if (to_device.type() == QTransform::TxProject)
        return false;
    // Splits the device position into whole pixels and a phase: 120.25 gives 120 and 0.25, and a
    // drag to 135.25 keeps the phase and so the image. floor also keeps the phase positive below
    // zero: -0.75 gives -1 and 0.25.
    const QPoint whole(static_cast<int>(std::floor(to_device.dx())), static_cast<int>(std::floor(to_device.dy())));
    const QTransform at_phase = to_device * QTransform::fromTranslate(-whole.x(), -whole.y());
    const QRectF bounds = item->boundingRect();
    LiftedImage &lifted = _lifted_image;
    if (lifted.item != item || lifted.bounds != bounds || lifted.at_phase != at_phase) {
        const QRect device =
            at_phase.mapRect(bounds.adjusted(-INK_FRINGE, -INK_FRINGE, INK_FRINGE, INK_FRINGE)).toAlignedRect();
        // Widened before multiplying, since a size such as 60,000 by 60,000 does not fit in an
        // int.
        if (device.isEmpty() || qint64(device.width()) * device.height() > MAX_LIFTED_PIXELS) {
            lifted = {};
            return false;
        }
        QImage image(device.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter image_painter(&image);
        image_painter.setRenderHints(painter.renderHints());
        // Shifts the item so that its top left device pixel lands at the image's corner; origin
        // keeps that offset for placing the image later.
        _paint_item_at(image_painter, item, at_phase * QTransform::fromTranslate(-device.left(), -device.top()),
                       ink_rect(item), widget);
        image_painter.end();
        lifted = {item, at_phase, bounds, std::move(image), device.topLeft()};
    }
    // With origin (-3, -3) and whole (120, 40), the image belongs at (117, 37) in device pixels.
    const QRect target(lifted.origin + whole, lifted.image.size());
    const QRect part = painter.deviceTransform().mapRect(scene_rect).toAlignedRect() & target;
    // Nothing of the item is exposed, yet it counts as done; false would make the caller paint it
    // again as vectors.
    if (part.isEmpty())
        return true;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    // Device pixel for pixel, as the ink layer's blit.
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    // The item's opacity is already in the image and must not be applied twice.
    painter.setOpacity(1.0);
    painter.drawImage(part.topLeft(), lifted.image, part.translated(-target.topLeft()));
    painter.restore();
    return true;
}

// Gathers live, chrome and focused items, each once even if it falls under several of these, and
// paints them by z value and then by rank. Growing strokes are left out because the layer shows
// them.
void CanvasScene::_paint_live(QPainter &painter, const QRectF &scene_rect, QWidget *widget) const
{
    std::vector<const QGraphicsItem *> live;
    const auto consider = [&](const QGraphicsItem *item) {
        if (item && item->scene() == this && item->isVisible() && stands_alone(item) && !_growing.count(item) &&
            ink_rect(item).intersects(scene_rect) && std::find(live.begin(), live.end(), item) == live.end())
            live.push_back(item);
    };
    for (const QGraphicsItem *item : _live)
        consider(item);
    for (const QGraphicsItem *item : _chrome)
        consider(item);
    consider(focusItem());
    // Chrome has no rank. The next unused one places it above ranked items of equal z.
    const StackRank top{_serial, _next_rank};
    const auto order = [&](const QGraphicsItem *item) -> const StackRank & {
        const auto found = _rank.find(item);
        return found == _rank.end() ? top : found->second;
    };
    std::sort(live.begin(), live.end(), [&](const QGraphicsItem *a, const QGraphicsItem *b) {
        if (a->zValue() != b->zValue())
            return a->zValue() < b->zValue();
        return order(a) < order(b);
    });
    for (const QGraphicsItem *item : live) {
        if (!_lifted.count(item) || !_paint_lifted(painter, item, scene_rect, widget))
            _paint_item(painter, item, scene_rect, widget);
        // Remembered so that take_stale_live_rects and removeItem can repaint where the item was
        // last shown.
        _live_painted[item] = ink_rect(item);
    }
}

// ---- input ---------------------------------------------------------------------------

template <class Call>
bool CanvasScene::_call_tool(const char *operation, Call &&call)
{
    const char *name = _tool ? _tool->class_name() : "DrawingTool";
    // Qt does not support exceptions leaving an event handler, so whatever a tool throws is caught
    // and logged here.
    try {
        call();
        return true;
    } catch (const std::exception &error) {
        log_exception(lc_canvas_scene(), QStringLiteral("Error in %1.%2").arg(QLatin1String(name), QLatin1String(operation)),
                      error);
    } catch (...) {
        qCCritical(lc_canvas_scene, "Error in %s.%s: unknown exception", name, operation);
    }
    return false;
}

void CanvasScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Another button pressed while a gesture's button is held belongs to
    // that gesture: it neither ends it nor starts a second one.
    if (_gesture_button != Qt::NoButton && (event->buttons() & _gesture_button) && event->button() != _gesture_button) {
        event->accept();
        return;
    }
    // Also reached when the earlier gesture's button is no longer held because its release never
    // arrived; the new press then starts a fresh gesture.
    _gesture_button = event->button();
    if (_tool && _history) {
        const QPointF pos = event->scenePos();
        _call_tool("on_press", [&] { _tool->on_press(*this, *_history, pos, _color, _pen_size); });
    }
    QGraphicsScene::mousePressEvent(event);
}

void CanvasScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (_tool) {
        const QPointF pos = event->scenePos();
        _call_tool("on_move", [&] { _tool->on_move(*this, pos); });
    }
    QGraphicsScene::mouseMoveEvent(event);
}

// Moves the tool without a mouse event. During a gesture it does nothing, so hover positions do
// not mix with the points from mouseMoveEvent.
void CanvasScene::hover_at(QPointF pos)
{
    if (_tool && _gesture_button == Qt::NoButton)
        _call_tool("on_move", [&] { _tool->on_move(*this, pos); });
}

void CanvasScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Mirrors the rule for presses: releasing the right button while the left one holds the
    // gesture leaves that gesture running.
    if (_gesture_button != Qt::NoButton && event->button() != _gesture_button && (event->buttons() & _gesture_button)) {
        event->accept();
        return;
    }
    _gesture_button = Qt::NoButton;
    if (_tool && _history) {
        const QPointF pos = event->scenePos();
        _call_tool("on_release", [&] { _tool->on_release(*this, *_history, pos); });
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void CanvasScene::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && _tool && _history) {
        // Stays false if the tool throws or has nothing selected, and the key then goes on to Qt,
        // where a focused text item needs Backspace for editing.
        bool deleted = false;
        _call_tool("delete_selected", [&] { deleted = _tool->delete_selected(*this, *_history); });
        if (deleted) {
            event->accept();
            return;
        }
    }
    QGraphicsScene::keyPressEvent(event);
}
