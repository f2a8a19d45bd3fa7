/*
 * Lists the saved boxes, finds out which of them answer and keeps one as the current box; it also
 * offers a network search, entry by address, renaming, deleting and a sound switch. Drawing a box
 * row starts a check of its address, and when as many checks have answered as rows are drawn,
 * automaticChoice() decides which box is active. Flags are written through setFlag(), and
 * repaint() turns them into colours and the current box, so it has to follow a change of flags.
 * Work that finishes later finds its row again by key or through the row's parameters.
 * closeScene() stops what is running and takes effect once.
 */
#include "app/scenes/popups/options.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/widget_tableview.h"
#include "app/scenes/customs/loader.h"
#include "app/scenes/modules.h"
#include "app/scenes/popups/inputIp.h"
#include "app/scenes/popups/inputName.h"
#include "app/scenes/popups/instruction.h"

#include <utility>

namespace kalvo::popups {

using namespace engine;

namespace {

constexpr double headerHeight = 110;
constexpr double closeKeyWidth = 80;
constexpr double closeKeyHeight = 40;
constexpr double titleLeft = 20;
constexpr double stripHeight = 40;
constexpr double headerButtonWidth = 110;
constexpr double headerButtonHeight = 30;
constexpr double headerButtonFromMiddle = 84;
constexpr double soundRowHeight = 56;
constexpr double soundTextLeft = 24;
constexpr double soundIconFromRight = 40;
constexpr double iconSize = 40;
constexpr double boxRowHeight = 40;
constexpr double nameLeft = 20;
constexpr double menuAreaWidth = 40;
constexpr double dimmed = 0.5;
constexpr double instructionDelayMs = 100;
constexpr double buildInfoSize = 20;
const Color activeBlue { 0, 155 / 255.0f, 1, 1 };
const Color black { 0, 0, 0, 1 };

// A box row's record. The flags written on it are written on the saved entry of its address
// too, whichever way the row came (the saved list, the search, a typed address, a rename), so
// that they are saved with the list and the next start finds the active box marked.
struct BoxRow {
    std::string ip;
    std::string name;
    // Empty until something is known about the box. Comparisons with true therefore treat an
    // unknown box like one that does not answer.
    std::optional<bool> isInRange;
    std::optional<bool> isActive;
    int key = 0;                    // tells the row apart while rows above it come and go
    engine::Weak<engine::Text> nameText; // while the row is drawn
};

class Options final : public View {
public:
    // The active address is copied here because repaint() clears the current box before setting it
    // again, and closeScene() may have to put the old one back.
    Options(AppContext& context, const Value& params)
        : View(context)
        , m_init(member<bool>(params, "init").value_or(false))
        , m_api(*context.api)
        , m_soundOn(context.saveData.soundIsOn)
        , m_previousActive(context.saveData.stbActive)
    {
        auto& display = context.engine.display();
        const double w = display.contentWidth();
        const double h = display.contentHeight();
        const double top = context.settings.statusBarHeight;
        auto& background = display.newRect(*this, display.centerX(), display.centerY(), w, h);
        background.setFillColor(235 / 255.0, 235 / 255.0, 235 / 255.0);

        buildHeader(w, top);

        const double listTop = top + headerHeight;
        // The table takes the space below the header: with a content height of 480 and a status
        // bar of 20 it starts at 130 and is 350 high.
        TableView& table = keep(newTableView(context.engine, *this,
            {
                .left = 0,
                .top = listTop,
                .width = w,
                .height = h - listTop,
                .topPadding = 1,
                .bottomPadding = 2,
                .verticalSpace = 1,
                .horizontalSpace = 0,
                .howManyInRow = 1,
                .rowTouchDelay = 1,
                .dontDestroyRows = true,
                .horizontalScrollDisabled = true,
                .hideBackground = true,
                .onRowRender = [this](const RowEvent& event) { drawRow(*event.row); },
                .onRowTouch = [this](const RowTouchEvent& event) { rowTouched(event); },
            }));
        m_table = Weak<TableView>(table);
        // Created after the table, so the banners placed in it are drawn over the rows.
        m_overlay = &display.newGroup(*this);

        if (context.settings.isTest)
            buildInfoArea(w);

        on(hook::autoStart, [this] { start(); });
        // The rows wait for the opening effect, while a search may already have begun in start();
        // searchReport() allows for that order.
        on(hook::nativeEffectFinished, [this] { fillList(); });
        on(hook::closeScene, [this] { closeScene(); });
        on(hook::manualResume, [this] { manualResume(); });
    }

private:
    void buildHeader(double w, double top)
    {
        auto& display = context.engine.display();
        const bool android = context.settings.isAndroid();
        m_closeKey = &newButton(context, this, android ? w - closeKeyWidth / 2 : closeKeyWidth / 2, top + closeKeyHeight / 2, closeKeyWidth, closeKeyHeight,
            { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::none });
        auto& closeImage = display.newImageRect(*m_closeKey, "art/help-close.png", closeKeyWidth, closeKeyHeight);
        closeImage.setFillColor(0.3, 0.3, 0.3);

        // The title's centre falls (110 - 40) / 2 + 40 / 2 = 55 below the status bar.
        newText(context, this, std::string(context.strings["devices"]), titleLeft, top + (headerHeight - stripHeight) / 2 + closeKeyHeight / 2, context.css["options_h1"], "left", "center");

        // The strip fills the last 40 of the header's 110, so its centre is 90 below the status
        // bar.
        const double stripY = top + headerHeight - stripHeight / 2;
        auto& strip = display.newImageRect(*this, "art/options/buttonsBg.png", w, stripHeight);
        strip.x = w / 2;
        strip.y = stripY;
        // Centres 84 to either side of the middle and a width of 110 leave a gap of 58 between the
        // two buttons.
        m_scanButton = &headerButton(w / 2 - headerButtonFromMiddle, stripY, "art/options/skanuj-siec-button.png");
        m_addressButton = &headerButton(w / 2 + headerButtonFromMiddle, stripY, "art/options/wprowadz-ip-button.png");
    }

    Button& headerButton(double x, double y, const std::string& picture)
    {
        auto& button = newButton(context, this, x, y, headerButtonWidth, headerButtonHeight, { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::none });
        context.engine.display().newImageRect(button, picture, headerButtonWidth, headerButtonHeight);
        return button;
    }

    // An undrawn spot at the top centre that tells what build this is, below the status bar
    // when one is shown (the bar takes the touches on it).
    void buildInfoArea(double w)
    {
        auto& area = context.engine.display().newRect(*this, w / 2, context.settings.statusBarHeight + buildInfoSize / 2, buildInfoSize, buildInfoSize);
        area.isVisible = false;
        area.isHitTestable = true;
        area.touchListener = [this](TouchEvent& event) {
            if (event.phase == TouchPhase::ended)
                showBuildInfo();
            return true;
        };
    }

    void showBuildInfo()
    {
        const auto& settings = context.settings;
        // The trailing space separates the flag from the "/" of the next entry.
        auto flag = [](bool on) { return std::string(on ? "TRUE " : "FALSE "); };
        std::string text;
        if (const std::string& version = context.engine.device().appVersion; !version.empty())
            text += "appVersion: " + version;
        text += "appBuild: " + settings.buildVersion;
        text += "/ production API: " + flag(settings.isProduction);
        text += "/ Debug: " + flag(settings.isDebug);
        text += "/ Test Version: " + flag(settings.isTest);
        context.engine.native().showAlert("App info", text, { "ok" }, guard([](int) {}));
    }

    void start()
    {
        m_closeKey->enable("touch", ButtonPhase::began, [this](const ButtonEvent&) { closeScene(); });
        m_scanButton->enable("touch", ButtonPhase::began, [this](const ButtonEvent&) {
            // A second search cannot start while one is running. The flag is cleared by the final
            // report or by the address button.
            if (m_listening && !m_searchRunning) {
                m_scanButton->alpha = dimmed;
                startSearch();
            }
        });
        m_scanButton->enable("touch", ButtonPhase::ended, [this](const ButtonEvent&) { m_scanButton->alpha = 1; });
        m_addressButton->enable("touch", ButtonPhase::began, [this](const ButtonEvent&) { m_addressButton->alpha = dimmed; });
        // Acts on release, unlike the scan button, which acts on touch. The brightness comes back
        // even when the popup is closing and the release is otherwise ignored.
        m_addressButton->enable("touch", ButtonPhase::ended, [this](const ButtonEvent&) {
            m_addressButton->alpha = 1;
            if (m_listening)
                addressButtonReleased();
        });
        if (m_init)
            startSearch();
        if (context.saveData.instructionSeen.options == false) {
            m_instructionTimer = after(instructionDelayMs, [this] {
                // Recorded and saved before the hint opens, so it is not shown again even if the
                // app ends while it is up.
                context.saveData.instructionSeen.options = true;
                context.saveGameData();
                openInstruction(*context.director, instructionScreen::options, guard([this](const std::optional<Value>&) { hintGone(); }));
                // Read after opening, so that the count includes the hint. searchReport() compares
                // it later to see whether the hint is still on top.
                m_hintAt = context.director->popupCount();
            });
        }
        context.analytics.logEvent("Enter: Options");
    }

    // ---- The list ----

    void fillList()
    {
        TableView* table = m_table.get();
        // A second nativeEffectFinished would otherwise insert all the rows again.
        if (!table || m_listFilled)
            return;
        m_listFilled = true;
        // Being a category row, it is passed over wherever box rows are collected or touched.
        table->insertRow({ .rowHeight = soundRowHeight, .isCategory = true });
        const auto& list = context.saveData.stbList;
        // The saved list is walked backwards: entries A, B, C are inserted as C, B, A. The order
        // matters because the automatic choice favours the topmost box that answers.
        for (auto entry = list.rbegin(); entry != list.rend(); ++entry)
            insertBox({ .ip = entry->ip, .name = entry->name, .isInRange = entry->isInRange, .isActive = entry->isActive });
        repaint();
    }

    void insertBox(BoxRow record)
    {
        // Keys count up from 1 and are not reused in this popup. A renamed row keeps its key, so
        // callbacks still find it.
        record.key = ++m_lastRowKey;
        if (TableView* table = m_table.get())
            table->insertRow({ .rowHeight = boxRowHeight, .params = makeRowParams(std::move(record)) });
    }

    void drawRow(TableRowView& row)
    {
        if (row.isCategory) {
            drawSoundRow(row);
            return;
        }
        BoxRow* record = rowParams<BoxRow>(row.params);
        // The contents go into the row's first child, which must exist before child(0) is used.
        if (!record || row.numChildren() == 0)
            return;
        auto& cell = static_cast<Group&>(row.child(0));
        auto& display = context.engine.display();
        const double w = display.contentWidth();
        // Stays dim until a check has found the box; repaint() then sets it to 1.
        row.alpha = dimmed;
        auto& face = display.newRect(cell, w / 2, boxRowHeight / 2, w, boxRowHeight);
        face.setFillColor(235 / 255.0, 235 / 255.0, 235 / 255.0);
        face.strokeWidth = 1;
        face.setStrokeColor(0.7, 0.7, 0.7);
        auto& menu = display.newImageRect(cell, "art/options/btn_openButtons_v2.png", iconSize, iconSize);
        menu.x = w - menuAreaWidth / 2;
        menu.y = boxRowHeight / 2;
        // The saved name takes precedence over the row's own, which is used when the address is
        // not in the saved list.
        const BoxEntry* saved = m_api.returnIpInfo(record->ip);
        auto& name = newText(context, &cell, saved ? saved->name : record->name, nameLeft, boxRowHeight / 2, context.css["options_stb"], "left", "center");
        name.fill = black;
        // A new drawing replaces this reference, so repaint() colours the text now on screen.
        record->nameText = Weak<Text>(name);
        // Each drawing probes the box anew, so a row that is added or reloaded needs no separate
        // check.
        check(row.params, true);
    }

    void drawSoundRow(TableRowView& row)
    {
        auto& display = context.engine.display();
        const double w = display.contentWidth();
        auto& background = display.newImageRect(row, "art/options/buttonsBg_2.png", w, soundRowHeight);
        background.x = w / 2;
        background.y = soundRowHeight / 2;
        background.tapListener = [](TapEvent&) { return true; };
        background.touchListener = [this](TouchEvent& event) {
            if (event.phase == TouchPhase::ended && m_listening)
                toggleSound();
            return true;
        };
        newText(context, &row, std::string(context.strings["sounds"]), soundTextLeft, soundRowHeight / 2, context.css["options_sound"], "left", "center");
        auto& on = display.newImageRect(row, "art/options/check-icon2.png", iconSize, iconSize);
        auto& off = display.newImageRect(row, "art/options/check-icon3.png", iconSize, iconSize);
        for (Image* icon : { &on, &off }) {
            icon->x = w - soundIconFromRight;
            icon->y = soundRowHeight / 2;
        }
        // Each drawing of the row adds a pair. The references are weak, and showSoundState() skips
        // icons that no longer exist.
        m_soundIcons.push_back({ Weak<Image>(on), Weak<Image>(off) });
        showSoundState();
    }

    // Probes a row's box under the "Sprawdzanie" banner. A drawing counts its answer towards
    // the automatic choice; a second look after a tap leaves the choice to run on its own.
    void check(const RowParams& params, bool counted)
    {
        const BoxRow* record = rowParams<BoxRow>(params);
        if (!record)
            return;
        showBanner(customId::loader2, Value(std::string(context.strings["options_checking"])));
        // The callback holds the row's parameters and not the record pointer, and looks the record
        // up again when the answer comes.
        keep(m_api.isBoxInRange(
            [this, params, counted](bool inRange) {
                m_anyAnswer = true;
                if (BoxRow* answered = rowParams<BoxRow>(params))
                    setFlag(*answered, &BoxRow::isInRange, &BoxEntry::isInRange, inRange);
                if (counted) {
                    ++m_answered;
                    // With three rows drawn, the third answer starts the choice. A fourth row
                    // added later and drawn with them brings its own check, so both numbers become
                    // 4 and the choice runs again.
                    if (m_answered == static_cast<int>(shownBoxes().size()))
                        automaticChoice(false);
                    // Shows this answer at once, without waiting for the choice, whose own probe
                    // may still be under way.
                    repaint();
                } else {
                    automaticChoice(false);
                }
                context.director->destroyCustom(customId::loader2);
            },
            record->ip));
    }

    void setFlag(BoxRow& record, std::optional<bool> BoxRow::*rowFlag, std::optional<bool> BoxEntry::*entryFlag, bool value)
    {
        record.*rowFlag = value;
        // A box without a saved entry keeps the flag on its row only.
        if (BoxEntry* entry = m_api.returnIpInfo(record.ip))
            entry->*entryFlag = value;
    }
    void setActive(BoxRow& record, bool active) { setFlag(record, &BoxRow::isActive, &BoxEntry::isActive, active); }

    struct Shown {
        TableRowView* view;
        BoxRow* record;
    };
    // The drawn box rows, top down.
    std::vector<Shown> shownBoxes() const
    {
        std::vector<Shown> shown;
        if (const TableView* table = m_table.get()) {
            for (TableRowView* view : table->returnAllVisibleRows()) {
                // A pinned copy is left out along with the category row, as counting it would
                // upset the comparison with the number of answers.
                if (BoxRow* record = view->isCategory || view->isPinnedCopy ? nullptr : rowParams<BoxRow>(view->params))
                    shown.push_back({ view, record });
            }
        }
        return shown;
    }

    // Shows which boxes answer and which one is active, and makes the shown active box that
    // answers the current box (no box when there is none).
    void repaint()
    {
        // Cleared first, so that no earlier box stays current when none of the rows qualifies.
        m_api.setStbId();
        for (const Shown& row : shownBoxes()) {
            const bool inRange = row.record->isInRange == true;
            // An active flag on a box that does not answer is kept on the record, but it is
            // neither coloured nor made current.
            const bool active = inRange && row.record->isActive == true;
            row.view->alpha = inRange ? 1 : dimmed;
            if (Text* name = row.record->nameText.get())
                name->fill = active ? activeBlue : black;
            if (active)
                m_api.setStbId(row.record->ip);
        }
    }

    // Keeps the active box when it still answers, else takes the topmost box that answers.
    void automaticChoice(bool thenClose)
    {
        const Weak<View> open(*this);
        CallbackHandle probe = m_api.isLastActiveBoxInRange([this, thenClose](const ActiveBoxProbe& probe) {
            m_anyAnswer = true;
            const auto shown = shownBoxes();
            if (probe.isInRange) {
                // Rows other than the probed address lose their mark, which leaves one active
                // address.
                for (const Shown& row : shown)
                    setActive(*row.record, row.record->ip == probe.activeBoxIp);
            } else {
                // If A is silent while B and C answer, B becomes active and A and C are cleared.
                // When none answers, all are cleared.
                bool chosen = false;
                for (const Shown& row : shown) {
                    const bool first = !chosen && row.record->isInRange == true;
                    setActive(*row.record, first);
                    chosen = chosen || first;
                }
            }
            // Comes before closeScene(), because repaint() is what makes the chosen box current.
            repaint();
            if (thenClose)
                closeScene();
        });
        // Without Wi-Fi the answer came at once, and may have closed the popup already.
        if (open)
            keep(probe);
    }

    void rowTouched(const RowTouchEvent& event)
    {
        if (!m_listening || !event.row || event.row->isCategory)
            return;
        if (event.phase != RowTouchPhase::release && event.phase != RowTouchPhase::tap)
            return;
        const BoxRow* record = rowParams<BoxRow>(event.row->params);
        if (!record)
            return;
        // The rightmost 40 units belong to the menu icon: on a width of 320, x from 280 on opens
        // the menu and anything to the left picks the box. The menu gets the row's key because
        // positions may shift while it is open.
        if (event.x >= context.engine.display().contentWidth() - menuAreaWidth)
            openRowMenu(record->key);
        else
            pick(record->ip);
    }

    void pick(const std::string& ip)
    {
        // Set even if the box turns out to be silent, so the popup later reports to its opener
        // that a row was tapped.
        m_boxPicked = true;
        bool close = false;
        // Other rows lose their mark. A picked box known to answer is marked and the popup closes;
        // one that is not is checked once more, and the popup stays open for the outcome.
        for (const Shown& row : shownBoxes()) {
            if (row.record->ip != ip) {
                setActive(*row.record, false);
            } else if (row.record->isInRange == true) {
                setActive(*row.record, true);
                close = true;
            } else {
                setActive(*row.record, false);
                check(row.view->params, false);
            }
        }
        // Makes the picked box current before closeScene() looks at the active address.
        repaint();
        if (close)
            closeScene();
    }

    // Position from 1 of the box row with this key, or 0.
    int indexOf(int rowKey) const
    {
        // Positions include the sound row, which has no box record and so never matches. A table
        // that is gone gives 0 as well.
        const TableView* table = m_table.get();
        for (int i = 1; table && i <= static_cast<int>(table->rowCount()); ++i) {
            const BoxRow* record = rowParams<BoxRow>(table->row(i)->params);
            if (record && record->key == rowKey)
                return i;
        }
        return 0;
    }

    void openRowMenu(int rowKey)
    {
        // No parameters are passed, so the sheet shows its default cancel, edit and delete.
        // Cancel, like a close without a result, changes nothing here.
        context.director->openPopup({
            .moduleName = module::nativeOptions,
            .callback = guard([this, rowKey](const std::optional<Value>& choice) {
                if (!choice || !choice->is_string())
                    return;
                if (*choice == "edit")
                    edit(rowKey);
                else if (*choice == "delete")
                    remove(rowKey);
            }),
        });
    }

    void edit(int rowKey)
    {
        TableView* table = m_table.get();
        // An index of 0 also stands for a missing table, so the table pointer is used only when it
        // is valid.
        const int index = indexOf(rowKey);
        const BoxRow* record = index ? rowParams<BoxRow>(table->row(index)->params) : nullptr;
        if (!record)
            return;
        openInputName(*context.director, { .ip = record->ip, .name = record->name }, guard([this, rowKey](const EntryAnswer& answer) {
            TableView* table = m_table.get();
            // Looked up afresh, since rows may have been added or removed while the name popup was
            // open.
            const int index = indexOf(rowKey);
            const BoxRow* old = index ? rowParams<BoxRow>(table->row(index)->params) : nullptr;
            if (!old || !answer.name)
                return;
            // The whole record is replaced, so the flags and the key are carried over. Without the
            // key, later menu choices for this row would no longer find it.
            table->updateRow(index, makeRowParams(BoxRow { .ip = old->ip, .name = *answer.name, .isInRange = old->isInRange, .isActive = old->isActive, .key = old->key }));
        }));
    }

    void remove(int rowKey)
    {
        TableView* table = m_table.get();
        const int index = indexOf(rowKey);
        const BoxRow* record = index ? rowParams<BoxRow>(table->row(index)->params) : nullptr;
        if (!record)
            return;
        // The address is read from the row's record, so this comes before the row is deleted.
        m_api.deleteIp(record->ip);
        // The deleted box may have been the active one, so the choice runs again once the row has
        // gone.
        table->deleteRow(index, guard([this] { automaticChoice(false); }));
    }

    // ---- Search and address entry ----

    void startSearch()
    {
        // Without Wi-Fi nothing happens at all: no search flag, no banner and no event.
        if (!m_api.isOnWifi())
            return;
        // Set before the scan is started, so that a final report can clear it however early it
        // comes.
        m_searchRunning = true;
        keep(m_api.scanForBox([this](const ScanReport& report) { searchReport(report); }));
        showBanner(customId::loader, {});
        context.analytics.logEvent("Action: Scan");
    }

    void searchReport(const ScanReport& report)
    {
        // Reports come in two kinds: one for a box met on the way, and a final one that ends the
        // search.
        if (!report.scanFinished) {
            // A known box has its row. Before the list is filled the new box is in the saved
            // list already, and the fill shows it: a row of its own now would show it twice.
            if (report.newIp == true && m_listFilled)
                insertBox({ .ip = report.ip, .name = report.ip });
            return;
        }
        m_searchRunning = false;
        if (report.boxFound) {
            customs::closeLoader(*context.director, customId::loader, std::string(context.strings["options_scan_end"]));
            // When the counter is exactly 1 the popup closes by itself after the choice. With any
            // other count it stays open for the user to pick.
            automaticChoice(report.counter == 1);
            return;
        }
        // Not over the first-use hint: it goes first, and the address popup follows it.
        if (m_hintAt) {
            m_addressAfterHint = true;
            // Fired only while the hint is the top popup, as the hook would otherwise not be meant
            // for what lies there. In that case the request just waits for hintGone().
            if (context.director->popupCount() == m_hintAt)
                context.director->firePopup(hook::closeScene);
        } else {
            openAddressEntry();
        }
        customs::closeLoader(*context.director, customId::loader, std::string(context.strings["options_scan_none"]));
    }

    void hintGone()
    {
        m_hintAt = 0;
        // Reads and clears the request in one step, so the address popup opens once for it.
        if (std::exchange(m_addressAfterHint, false))
            openAddressEntry();
    }

    void addressButtonReleased()
    {
        // Stops the search and the checks in flight; their rows stay as they are.
        m_api.cancelScan();
        // Cleared by hand so that the scan button works again after the address popup.
        m_searchRunning = false;
        context.director->destroyCustom(customId::loader);
        context.director->destroyCustom(customId::loader2);
        openAddressEntry();
    }

    void openAddressEntry()
    {
        openInputIp(*context.director, guard([this](const EntryAnswer& answer) {
            // Only a complete answer adds a row. It starts without flags, and the check made when
            // it is drawn fills in whether the box answers.
            if (answer.ip && answer.name)
                insertBox({ .ip = *answer.ip, .name = *answer.name });
        }));
    }

    // The id keeps the two banners apart: loader belongs to the search and loader2 to the checks,
    // so either can be taken down without the other.
    void showBanner(const char* id, Value text)
    {
        keep(context.director->buildCustom({ .moduleName = module::loader, .customId = id, .params = std::move(text), .group = m_overlay }));
    }

    // ---- Sounds ----

    void toggleSound()
    {
        m_soundOn = !m_soundOn;
        context.engine.sound().setVolume(m_soundOn ? 1 : 0);
        context.analytics.logEvent(m_soundOn ? "Action: App_Sound_On" : "Action: App_Sound_Off");
        showSoundState();
        // Saved with the tap itself and not on closing, so the setting does not depend on how the
        // popup ends.
        context.saveData.soundIsOn = m_soundOn;
        context.saveGameData();
    }

    void showSoundState()
    {
        for (auto& [on, off] : m_soundIcons) {
            if (Image* icon = on.get())
                icon->isVisible = m_soundOn;
            if (Image* icon = off.get())
                icon->isVisible = !m_soundOn;
        }
    }

    // ---- Closing ----

    void closeScene()
    {
        // Ignored while another popup lies on top, and after the first successful call.
        if (!isTop || !m_listening)
            return;
        m_listening = false;
        // Stops the search and the checks before the table they report to is removed.
        m_api.cancelScan();
        // Closed before any check has answered and with no box made active (a tap on a row
        // marked in range does), the popup has chosen nothing: the box that was active stays so,
        // as the first repaint cleared it only until the checks answer.
        if (!m_anyAnswer && context.saveData.stbActive == noBoxAddress && m_api.returnIpInfo(m_previousActive))
            m_api.setStbId(m_previousActive);
        context.director->destroyCustom(customId::loader);
        context.director->destroyCustom(customId::loader2);
        // A popup closed within the first 100 ms must not open its hint afterwards.
        m_instructionTimer.cancel();
        if (TableView* table = m_table.get()) {
            table->_finalize();
            table->removeSelf();
        }
        // True tells the opener that the user tapped a box. A popup that closes by itself after a
        // search gives no result, although a box may have been made active.
        context.director->closePopup(m_boxPicked ? std::optional<Value>(true) : std::nullopt);
    }

    void manualResume()
    {
        // Reloading draws the rows again, and each drawing starts a counted check. Without the
        // reset, three rows would bring the count from 3 to 6, and it would never equal 3 again.
        m_answered = 0;
        if (TableView* table = m_table.get())
            table->reloadData();
    }

    const bool m_init;
    Api& m_api;
    Button* m_closeKey = nullptr;
    Button* m_scanButton = nullptr;
    Button* m_addressButton = nullptr;
    Weak<TableView> m_table;
    Group* m_overlay = nullptr;
    std::vector<std::pair<Weak<Image>, Weak<Image>>> m_soundIcons;
    TimerHandle m_instructionTimer;
    bool m_soundOn;
    // True until closeScene() succeeds; touches and button presses are checked against it.
    bool m_listening = true;
    bool m_listFilled = false; // the sound row and the saved boxes are in the table
    bool m_searchRunning = false;
    bool m_boxPicked = false;
    const std::string m_previousActive; // stbActive when the popup opened
    bool m_anyAnswer = false;           // a check or the automatic choice's probe has answered
    int m_hintAt = 0;                   // while the first-use hint is up: its place in the popup stack
    bool m_addressAfterHint = false;    // the address popup opens once the hint has gone
    // Answers to counted checks since the popup opened or was last resumed.
    int m_answered = 0;
    int m_lastRowKey = 0;
};

}

std::unique_ptr<View> newOptions(AppContext& context, const Value& params)
{
    // The Options constructor dereferences context.api, so a missing link has to be caught here.
    // The caller then gets a plain empty view instead of null.
    if (!context.api) {
        context.print({ "Options: no Box link" });
        return std::make_unique<View>(context);
    }
    return std::make_unique<Options>(context, params);
}

}
