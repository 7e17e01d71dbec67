/*
 * Checks the undo commands of the canvas and the history that holds them: what each step does to
 * the scene, to the stacking and to the lifetime of the items. Items are shared between the scene,
 * the commands and the test, so many tests keep a weak pointer and watch when the last owner lets
 * go. Most commands are pushed onto a history, whose push also runs their redo; the idempotence
 * test calls redo and undo on a bare command instead. The count of living annotation items must be
 * zero before and after each test.
 */
#include "canvas_fixture.h"
#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Ten units square with its left edge at `x` and its top at y = 0, so rectangles made less than 10
// apart overlap.
std::shared_ptr<RectangleItem> make_rect(double x = 0)
{
    auto rect = std::make_shared<RectangleItem>("#ff0000", 2);
    rect->set_corners({x, 0}, {x + 10, 10});
    return rect;
}

// Pushes an add of a fresh item the way the tools do: built off the scene.
std::shared_ptr<RectangleItem> push_add(CanvasScene &scene, HistoryManager &history, double x = 0)
{
    auto rect = make_rect(x);
    history.push(std::make_unique<AddItemCommand>(&scene, rect, "Rectangle shape"));
    return rect;
}

// Takes in every item on the scene, bottom-most first, and not just annotations. A leftover helper
// item would therefore show up as a difference in the comparisons.
std::vector<QGraphicsItem *> stacking(CanvasScene &scene)
{
    const auto list = scene.items(Qt::AscendingOrder);
    return {list.begin(), list.end()};
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { QCOMPARE(annotation_items_alive(), 0); }
    // Runs after the test function has returned and its locals are gone. An item still counted
    // here is kept alive by a leaked reference, such as a cycle between an item and its command.
    void cleanup() { QCOMPARE(annotation_items_alive(), 0); }

    void empty_history_only_logs();
    void signals_follow_the_stack();
    void undo_limit_drops_oldest_and_its_items();
    void push_after_undo_discards_redo_items();
    void add_redo_applies_current_ink_visibility();
    void steps_are_idempotent_data();
    void steps_are_idempotent();
    void clear_command_restores_stacking();
    void undo_restores_stacking_among_many_data();
    void undo_restores_stacking_among_many();
    void undo_of_a_clear_brings_back_no_chrome_data();
    void undo_of_a_clear_brings_back_no_chrome();
    void import_undo_removes_only_the_import();
    void transform_survives_delete_and_restore();
    void erase_command_swaps_lists();
    void history_clear_leaves_canvas();
    void teardown_order_data();
    void teardown_order();
};

void TestCommands::empty_history_only_logs()
{
    HistoryManager history;
    // ignoreMessage also makes the test fail if the message never comes, so this line checks the
    // log output as well as silencing it.
    QTest::ignoreMessage(QtDebugMsg, "Undo requested with empty stack; ignoring.");
    history.undo();
    QTest::ignoreMessage(QtDebugMsg, "Redo requested with empty redo stack; ignoring.");
    history.redo();
    QCOMPARE(history.count(), 0);
}

void TestCommands::signals_follow_the_stack()
{
    HistoryManager history;
    CanvasScene scene(&history);
    QSignalSpy undo_spy(&history, &HistoryManager::can_undo_changed);
    QSignalSpy redo_spy(&history, &HistoryManager::can_redo_changed);
    push_add(scene, history);
    QCOMPARE(undo_spy.count(), 1);
    QCOMPARE(undo_spy.last().at(0).toBool(), true);
    history.undo();
    QCOMPARE(undo_spy.last().at(0).toBool(), false);
    QCOMPARE(redo_spy.last().at(0).toBool(), true);
    QVERIFY(history.can_redo());
    history.redo();
    QCOMPARE(redo_spy.last().at(0).toBool(), false);
    // A second clear changes nothing and says nothing.
    history.clear();
    // Counted after the first clear, since that one may itself signal that undo is no longer
    // possible.
    const int undo_signals = undo_spy.count();
    history.clear();
    QCOMPARE(undo_spy.count(), undo_signals);
}

void TestCommands::undo_limit_drops_oldest_and_its_items()
{
    HistoryManager history;
    CanvasScene scene(&history);
    // Held weakly, because a shared pointer in the test would keep the item alive and hide whether
    // the command let go of it.
    std::weak_ptr<QGraphicsItem> first = push_add(scene, history);
    // Taken off the scene (say by an erase not recorded here), it is held
    // by its command alone.
    scene.removeItem(first.lock().get());
    QVERIFY(!first.expired());
    // With the first add this makes 201 pushes against a limit of 200, so exactly one command, the
    // oldest, has to go.
    for (int i = 1; i <= 200; ++i)
        push_add(scene, history, i);
    QCOMPARE(history.count(), 200);
    QVERIFY2(first.expired(), "the dropped command's off-scene item must be destroyed");
    int undos = 0;
    while (history.can_undo()) {
        history.undo();
        ++undos;
    }
    QCOMPARE(undos, 200);
    QCOMPARE(scene.items().size(), 0);
    // The undone items are off the scene but still alive: the 200 redo commands own them. Their
    // number also shows that the dropped item was not kept anywhere.
    QCOMPARE(annotation_items_alive(), 200);
}

void TestCommands::push_after_undo_discards_redo_items()
{
    HistoryManager history;
    CanvasScene scene(&history);
    push_add(scene, history, 0);
    std::weak_ptr<QGraphicsItem> second = push_add(scene, history, 20);
    // The second rectangle now belongs to the redo command alone, so it lives exactly as long as
    // that command.
    history.undo();
    QVERIFY(!second.expired());
    push_add(scene, history, 40);
    QVERIFY(!history.can_redo());
    QVERIFY(second.expired());
    // The first and the third rectangle. The second was undone and cannot come back.
    QCOMPARE(scene.items().size(), 2);
}

void TestCommands::add_redo_applies_current_ink_visibility()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto rect = push_add(scene, history);
    QCOMPARE(rect->scene(), &scene);
    QVERIFY(rect->isVisible());
    history.undo();
    QVERIFY(!rect->scene());
    // Hidden while the rectangle is off the scene, so the change cannot reach it now. The redo has
    // to apply the current setting when it puts the item back.
    scene.set_ink_visible(false);
    history.redo();
    QCOMPARE(rect->scene(), &scene);
    QVERIFY(!rect->isVisible());
    scene.set_ink_visible(true);
    QVERIFY(rect->isVisible());
}

void TestCommands::steps_are_idempotent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("remove") << "remove";
    QTest::newRow("import") << "import";
    QTest::newRow("clear") << "clear";
    QTest::newRow("erase") << "erase";
}

void TestCommands::steps_are_idempotent()
{
    QFETCH(QString, kind);
    HistoryManager history;
    CanvasScene scene(&history);
    auto a = make_rect(0), b = make_rect(20);
    // Stays on the scene, between the two (but for a clear, which takes it too).
    auto between = make_rect(10);
    // Kept out of the history, so that redo and undo can each be called twice in a row, which an
    // undo stack would not do.
    std::unique_ptr<QUndoCommand> command;
    if (kind == "import") {
        command = std::make_unique<ImportItemsCommand>(&scene, std::vector<ItemPtr>{a, b});
    } else {
        scene.addItem(a);
        scene.addItem(between);
        scene.addItem(b);
        if (kind == "remove")
            command = std::make_unique<RemoveItemsCommand>(&scene, std::vector<ItemPtr>{a, b}, "Delete annotation");
        else if (kind == "clear")
            command = std::make_unique<ClearCommand>(&scene);
        else
            command = std::make_unique<EraseCommand>(&scene, std::vector<ItemPtr>{a, b});
    }
    // An import adds its items on redo, while the other three kinds take them off. The expected
    // state after each step is therefore reversed for it.
    const bool on_after_redo = kind == "import";
    command->redo();
    // The second call finds the items already where they should be. It must not add them twice,
    // nor overwrite the remembered stacking with that of a scene they have already left.
    command->redo();
    QCOMPARE(bool(a->scene()), on_after_redo);
    QCOMPARE(bool(b->scene()), on_after_redo);
    command->undo();
    command->undo();
    QCOMPARE(bool(a->scene()), !on_after_redo);
    QCOMPARE(bool(b->scene()), !on_after_redo);
    // Undo puts items back where they stood in the stacking.
    if (!on_after_redo)
        QCOMPARE(stacking(scene), (std::vector<QGraphicsItem *>{a.get(), between.get(), b.get()}));
}

void TestCommands::clear_command_restores_stacking()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto low = push_add(scene, history, 0);
    auto mid = push_add(scene, history, 5);
    auto top = push_add(scene, history, 10);
    // Taken off and added again, `low` lies on top: an order that is not
    // the order of the history.
    scene.removeItem(low);
    scene.addItem(low);
    const auto before = stacking(scene);
    QCOMPARE(before, (std::vector<QGraphicsItem *>{mid.get(), top.get(), low.get()}));
    history.push(std::make_unique<ClearCommand>(&scene));
    QCOMPARE(scene.items().size(), 0);
    history.undo();
    QCOMPARE(stacking(scene), before);
}

void TestCommands::undo_restores_stacking_among_many_data()
{
    QTest::addColumn<QList<int>>("taken");
    QTest::newRow("the lowest") << QList<int>{0};
    QTest::newRow("two neighbours low down") << QList<int>{63, 64};
    QTest::newRow("one low, one in the middle, one high") << QList<int>{5, 70, 140};
    QTest::newRow("the highest") << QList<int>{149};
    // An empty list stands for a clear; the test below chooses the command by it.
    QTest::newRow("all of them (a clear)") << QList<int>{};
}

void TestCommands::undo_restores_stacking_among_many()
{
    // Enough annotations that the scene keeps them in several groups; what
    // comes back goes under an item added on top meanwhile.
    QFETCH(QList<int>, taken);
    HistoryManager history;
    CanvasScene scene(&history);
    std::vector<ItemPtr> all;
    for (int i = 0; i < 150; ++i) {
        all.push_back(make_rect(i));
        scene.addItem(all.back());
    }
    // A stacking that is not the order of adding: the lowest taken off and
    // added again lies on top.
    scene.removeItem(all[1]);
    scene.addItem(all[1]);
    auto before = stacking(scene);
    QCOMPARE(before.size(), 150u);
    QCOMPARE(before.back(), all[1].get());
    if (taken.isEmpty()) {
        history.push(std::make_unique<ClearCommand>(&scene));
    } else {
        std::vector<ItemPtr> off;
        // The numbers index `all`, which is in order of adding. That differs from the stacking for
        // item 1 alone, and no row takes that one by number.
        for (int i : taken)
            off.push_back(all[i]);
        history.push(std::make_unique<RemoveItemsCommand>(&scene, off, "Delete annotation"));
    }
    // For the row {63, 64} this is 150 - 2 = 148. An empty list means that everything went, which
    // leaves 0.
    QCOMPARE(stacking(scene).size(), 150u - (taken.isEmpty() ? 150u : taken.size()));
    auto later = make_rect(300);
    scene.addItem(later);
    history.undo();
    // `later` was added after the removal, so the restored items have to go in beneath it and not
    // simply on top.
    before.push_back(later.get());
    QCOMPARE(stacking(scene), before);
    // Hit tests see the same order: topmost first.
    const QList<QGraphicsItem *> hits = scene.items_in(QRectF(0, 0, 400, 20));
    QCOMPARE(std::vector<QGraphicsItem *>(hits.rbegin(), hits.rend()), before);
}

void TestCommands::undo_of_a_clear_brings_back_no_chrome_data()
{
    QTest::addColumn<int>("tool");
    QTest::newRow("selection box") << int(ToolId::SELECT);
    QTest::newRow("eraser outline") << int(ToolId::ERASER);
}

void TestCommands::undo_of_a_clear_brings_back_no_chrome()
{
    QFETCH(int, tool);
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(static_cast<ToolId>(tool));
    // The two tools show their helper items at different moments: the select tool after a click on
    // the rectangle's top edge, the eraser while the mouse hovers over it.
    if (static_cast<ToolId>(tool) == ToolId::SELECT)
        canvas.drag({150, 100}, {150, 100});
    else
        canvas.hover({150, 100});
    const auto chrome = [&] {
        int count = 0;
        for (QGraphicsItem *item : canvas.scene.items())
            count += is_annotation_item(item) ? 0 : 1;
        return count;
    };
    QVERIFY(chrome() > 0);
    // A snapshot taken with the chrome still on the scene.
    canvas.history.push(std::make_unique<ClearCommand>(&canvas.scene));
    // Takes the tool's own items away, so that any found after the undo could only have come from
    // the snapshot in the clear command.
    canvas.scene.deactivate_current_tool();
    QCOMPARE(chrome(), 0);
    canvas.history.undo();
    QCOMPARE(chrome(), 0);
    QCOMPARE(int(canvas.annotations().size()), 1);
}

void TestCommands::import_undo_removes_only_the_import()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto drawn = push_add(scene, history);
    auto one = make_rect(30), two = make_rect(60);
    history.push(std::make_unique<ImportItemsCommand>(&scene, std::vector<ItemPtr>{one, two}));
    QCOMPARE(stacking(scene), (std::vector<QGraphicsItem *>{drawn.get(), one.get(), two.get()}));
    history.undo();
    QCOMPARE(stacking(scene), (std::vector<QGraphicsItem *>{drawn.get()}));
}

void TestCommands::transform_survives_delete_and_restore()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto rect = push_add(scene, history);
    const QTransform scaled = QTransform::fromScale(2, 3);
    rect->setTransform(scaled);
    rect->setPos(40, 50);
    // The rectangle already has its new position and scale. The command is given the state before
    // and after, and running it on push must leave the item as it is.
    history.push(std::make_unique<TransformItemCommand>(rect, QPointF(0, 0), QTransform(), QPointF(40, 50), scaled,
                                                        "Resize annotation"));
    QCOMPARE(rect->pos(), QPointF(40, 50));
    history.push(std::make_unique<RemoveItemsCommand>(&scene, std::vector<ItemPtr>{rect}, "Delete annotation"));
    QVERIFY(!rect->scene());
    history.undo();
    // The first undo brings the rectangle back, the second takes back the resize. The second works
    // on the same object that the delete took off, so a restore that made a copy would break it.
    history.undo();
    QCOMPARE(rect->scene(), &scene);
    QCOMPARE(rect->pos(), QPointF(0, 0));
    QCOMPARE(rect->transform(), QTransform());
    history.redo();
    QCOMPARE(rect->transform(), scaled);
}

void TestCommands::erase_command_swaps_lists()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto whole = make_rect(0);
    auto piece = make_rect(50);
    scene.addItem(whole);
    // The gesture already did its work: pushing changes nothing.
    scene.removeItem(whole.get());
    scene.addItem(piece);
    // The second list holds what the gesture added. Undo takes those items off and puts the first
    // list back; redo does the opposite.
    history.push(std::make_unique<EraseCommand>(&scene, std::vector<ItemPtr>{whole}, std::vector<ItemPtr>{piece}));
    QVERIFY(!whole->scene());
    QCOMPARE(piece->scene(), &scene);
    QCOMPARE(history.command(0)->text(), QString("Erase"));
    history.undo();
    QCOMPARE(whole->scene(), &scene);
    QVERIFY(!piece->scene());
}

void TestCommands::history_clear_leaves_canvas()
{
    HistoryManager history;
    CanvasScene scene(&history);
    push_add(scene, history);
    push_add(scene, history, 20);
    // Leaves one command to undo and one to redo, so that the clear has to switch off both flags,
    // with one signal each.
    history.undo();
    QSignalSpy undo_spy(&history, &HistoryManager::can_undo_changed);
    QSignalSpy redo_spy(&history, &HistoryManager::can_redo_changed);
    history.clear();
    QCOMPARE(scene.items().size(), 1);
    QVERIFY(!history.can_undo());
    QVERIFY(!history.can_redo());
    QCOMPARE(undo_spy.count(), 1);
    QCOMPARE(redo_spy.count(), 1);
    // The item whose only reference was the discarded redo command is gone.
    QCOMPARE(annotation_items_alive(), 1);
}

void TestCommands::teardown_order_data()
{
    QTest::addColumn<bool>("scene_first");
    QTest::newRow("scene dies before the history") << true;
    QTest::newRow("history dies before the scene") << false;
}

void TestCommands::teardown_order()
{
    QFETCH(bool, scene_first);
    auto history = std::make_unique<HistoryManager>();
    auto scene = std::make_unique<CanvasScene>(history.get());
    auto shown = push_add(*scene, *history, 0);
    auto deleted = push_add(*scene, *history, 20);
    // Three cases in one history: an item on the scene, an item off it that two commands still
    // hold, and a text item, which is another class with its own teardown.
    history->push(std::make_unique<RemoveItemsCommand>(scene.get(), std::vector<ItemPtr>{deleted}, "Delete annotation"));
    auto text = std::make_shared<TextItem>("#ff0000");
    text->setPlainText("kept");
    history->push(std::make_unique<AddItemCommand>(scene.get(), text, "Text annotation"));
    std::weak_ptr<QGraphicsItem> w1 = shown, w2 = deleted, w3 = text;
    // From here on the scene and the commands are the only owners, so the weak pointers show which
    // of them lets go and when.
    shown.reset();
    deleted.reset();
    text.reset();
    if (scene_first) {
        scene.reset();
        QVERIFY(!w1.expired()); // still referenced by their commands
        history->undo();        // the scene is gone: nothing to do, no crash
        history.reset();
    } else {
        history.reset();
        QVERIFY(!w1.expired()); // on the scene
        QVERIFY(w2.expired());  // off the scene, its commands gone
        scene.reset();
    }
    // Whichever side goes first, the other must release what is left, and each item must be
    // destroyed.
    QVERIFY(w1.expired() && w2.expired() && w3.expired());
}

// Supplies main(). The .moc file is included because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestCommands)
#include "test_commands.moc"
