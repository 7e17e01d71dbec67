#include "drawing/render_guard.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lc_render_guard, "app.drawing.render_guard")

// ---- hidden_ui_chrome -----------------------------------------------------------

hidden_ui_chrome::hidden_ui_chrome(DrawingCanvas &scene) : _scene(scene)
{
    // items() without arguments lists hidden items too.
    const QList<QGraphicsItem *> all = scene.canvas_items();
    for (QGraphicsItem *item : all) {
        if (!is_chrome_item(item))
            continue;
        _hidden.push_back({item, scene.item_ref(item), item->isVisible()});
        item->setVisible(false);
    }
    scene.set_presentation_effects_suppressed(true);
    qCDebug(lc_render_guard, "UI chrome hidden for a render (%d items)", static_cast<int>(_hidden.size()));
}

hidden_ui_chrome::~hidden_ui_chrome()
{
    QList<QGraphicsItem *> still_there;
    bool listed = false;
    for (const Hidden &entry : _hidden) {
        // An item without a shared reference may have been deleted by the
        // render; touch it only if the scene still has it.
        if (!entry.ref) {
            if (!listed) {
                still_there = _scene.canvas_items();
                listed = true;
            }
            if (!still_there.contains(entry.item))
                continue;
        }
        entry.item->setVisible(entry.was_visible);
    }
    _scene.set_presentation_effects_suppressed(false);
    qCDebug(lc_render_guard, "UI chrome restored after a render");
}
