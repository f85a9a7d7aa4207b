/*
 * Builds and runs an on-screen list of log messages. DefaultTemplate describes the canvas, panel,
 * title and rows as JSON, and the registered component type attaches the view to the instantiated
 * root. Awake looks the texts up by the names the template gave them and then subscribes to the
 * log event. From there OnLogMessage only counts, stores and sets _dirty, while LateUpdate calls
 * Refresh to write to the texts, so a burst of messages costs one redraw per frame. OnDestroy ends
 * the subscription.
 */
#include "shell/start/LogReporterView.h"

#include <algorithm>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/core/Json.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Text.h"

namespace Start {

namespace {

constexpr engine::Color kInfoColor{0.92f, 0.92f, 0.92f, 1.0f};
constexpr engine::Color kWarningColor{1.0f, 0.85f, 0.3f, 1.0f};
constexpr engine::Color kErrorColor{1.0f, 0.42f, 0.38f, 1.0f};

engine::Color ColorOf(engine::LogType type) {
    switch (type) {
        case engine::LogType::Warning: return kWarningColor;
        case engine::LogType::Error:
        case engine::LogType::Assert:
        case engine::LogType::Exception: return kErrorColor;
        default: return kInfoColor;
    }
}

// The first line of a message, without a trailing carriage return, cut to what a row can show
// (at most MaxLineBytes, never inside a UTF-8 character).
std::string FirstLine(const std::string& text) {
    // Only what can be kept is copied, however long the message.
    std::string line = text.substr(0, std::min(text.find('\n'), LogReporterView::MaxLineBytes + 1));
    // The copy holds at most MaxLineBytes + 1 bytes, so a size above the limit means that
    // line[240] exists and shows whether the cut falls inside a character. Bytes of the form
    // 10xxxxxx continue a character: with a three-byte character at 239 to 241, the cut steps from
    // 240 back to 239 and the whole character is dropped.
    if (line.size() > LogReporterView::MaxLineBytes) {
        std::size_t cut = LogReporterView::MaxLineBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    // Text with CRLF line ends leaves the carriage return in front of the newline that was
    // searched for.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

engine::Json Rect(engine::Json anchorMin, engine::Json anchorMax, engine::Json sizeDelta, engine::Json position,
                  engine::Json pivot = {0.5, 0.5}) {
    return {{"anchorMin", std::move(anchorMin)}, {"anchorMax", std::move(anchorMax)}, {"pivot", std::move(pivot)},
            {"sizeDelta", std::move(sizeDelta)}, {"anchoredPosition", std::move(position)}};
}

// The text starts empty and is filled by Refresh. Rich text is off so that markup inside a message
// is not interpreted, and raycastTarget is off so that the row does not catch touches meant for
// the screen below.
engine::Json TextNode(const std::string& name, engine::Json rect, int fontSize, const engine::Json& color) {
    return {{"name", name}, {"layer", 5}, {"rect", std::move(rect)},
            {"components", engine::Json::array({{{"type", "Text"}, {"text", ""}, {"fontSize", fontSize},
                                                 {"color", color}, {"alignment", "MiddleLeft"},
                                                 {"supportRichText", false}, {"horizontalOverflow", "Wrap"},
                                                 {"verticalOverflow", "Truncate"}, {"raycastTarget", false}}})}};
}

}  // namespace

// Ties the type name that DefaultTemplate writes into its root node to this class, so it has to
// run before such a template is instantiated.
void LogReporterView::RegisterTemplateComponent() {
    engine::TemplateComponents::Register(
        TemplateType, [](engine::SceneObject& object, const engine::ObjectTemplate::Component&,
                         const engine::ObjectTemplate&) -> engine::Ref<engine::Component> {
            return object.AddComponent<LogReporterView>();
        });
}

std::shared_ptr<engine::ObjectTemplate> LogReporterView::DefaultTemplate() {
    // Rows of 24 units from the top of the panel, below a title row.
    constexpr float kRowHeight = 24.0f;
    constexpr float kTop = 40.0f;
    engine::Json rows = engine::Json::array();
    // The names must match the paths that Awake searches. Rows hang from the top edge: Line0
    // starts 40 units down and Line13 at 40 + 24 × 13 = 352, ending at 376, which leaves 10 units
    // in the panel height of 40 + 24 × 14 + 10 = 386.
    for (int i = 0; i < VisibleLines; ++i)
        rows.push_back(TextNode("Line" + std::to_string(i),
                                Rect({0, 1}, {1, 1}, {-24, kRowHeight}, {0, -(kTop + kRowHeight * static_cast<float>(i))},
                                     {0.5, 1}),
                                18, {0.92, 0.92, 0.92, 1}));
    engine::Json panel = {
        {"name", "Panel"}, {"layer", 5},
        {"rect", Rect({0, 1}, {1, 1}, {-20, kTop + kRowHeight * VisibleLines + 10}, {0, -10}, {0.5, 1})},
        {"components", engine::Json::array({{{"type", "Image"}, {"color", {0.05, 0.05, 0.08, 0.78}},
                                             {"raycastTarget", false}}})},
        {"children", engine::Json::array({TextNode("Title", Rect({0, 1}, {1, 1}, {-24, 32}, {0, -4}, {0.5, 1}), 20,
                                                   {0.6, 0.85, 1, 1}),
                                          {{"name", "Lines"}, {"layer", 5},
                                           {"rect", Rect({0, 0}, {1, 1}, {0, 0}, {0, 0})},
                                           {"children", rows}}})}};
    engine::Json root = {
        {"name", "LogReporter"}, {"layer", 5},
        {"rect", Rect({0, 0}, {1, 1}, {0, 0}, {0, 0})},
        {"components", engine::Json::array({{{"type", "Canvas"}, {"renderMode", "ScreenSpaceOverlay"},
                                             {"overrideSorting", true}, {"sortingOrder", 30000}},
                                            {{"type", "CanvasScaler"}, {"uiScaleMode", "ScaleWithScreenSize"},
                                             {"referenceResolution", {1280, 720}},
                                             {"screenMatchMode", "MatchWidthOrHeight"}, {"matchWidthOrHeight", 0.5}},
                                            {{"type", TemplateType}}})},
        {"children", engine::Json::array({panel})}};
    // The description is turned into text and parsed, so the built-in template passes through the
    // template parser instead of being assembled by hand.
    engine::Json doc = {{"version", engine::ObjectTemplate::kVersion}, {"root", root}};
    return engine::ObjectTemplate::Parse(doc.dump(), "LogReporter");
}

// Add and Remove both take their handler from here, so that the one removed is bound to the same
// object and method as the one added.
engine::Log::MessageEvent::Handler LogReporterView::Handler() {
    return engine::Log::MessageEvent::Handler::Bind<&LogReporterView::OnLogMessage>(this);
}

// The texts are collected before the subscription starts, and the closing Refresh replaces the
// template's empty title with the zero counts. A missing row leaves no gap in _rows: without
// Line3, _rows[3] is Line4.
void LogReporterView::Awake() {
    auto& go = gameObject();
    if (auto title = go.Find("Panel/Title")) _title = title->GetComponent<engine::Text>();
    for (int i = 0; i < VisibleLines; ++i) {
        auto row = go.Find("Panel/Lines/Line" + std::to_string(i));
        engine::Ref<engine::Text> text = row ? row->GetComponent<engine::Text>() : engine::Ref<engine::Text>();
        if (text) _rows.push_back(text);
    }
    engine::Log::logMessageReceived().Add(Handler());
    _listening = true;
    Refresh();
}

void LogReporterView::OnDestroy() {
    if (_listening) engine::Log::logMessageReceived().Remove(Handler());
    _listening = false;
}

// The counts keep growing when old lines are dropped: after 250 messages they add up to 250 while
// _lines holds the last 200. No text is touched here, since the message may come from the middle
// of other UI work.
void LogReporterView::OnLogMessage(const std::string& condition, const std::string&, engine::LogType type) {
    switch (type) {
        case engine::LogType::Warning: ++_warningCount; break;
        case engine::LogType::Error:
        case engine::LogType::Assert:
        case engine::LogType::Exception: ++_errorCount; break;
        default: ++_infoCount; break;
    }
    _lines.push_back({type, FirstLine(condition)});
    while (_lines.size() > MaxKeptLines) _lines.pop_front();
    _dirty = true;
}

void LogReporterView::LateUpdate() {
    if (_dirty) Refresh();
}

std::string LogReporterView::titleText() const { return _title ? _title->text() : std::string(); }

std::vector<std::string> LogReporterView::rowTexts() const {
    std::vector<std::string> texts;
    // Rows whose text object is gone are skipped, so an index in the result need not equal the row
    // number.
    for (const auto& row : _rows)
        if (row) texts.push_back(row->text());
    return texts;
}

void LogReporterView::Refresh() {
    // Cleared before the texts are written: a message logged during the writing sets it again and
    // is picked up by the next LateUpdate.
    _dirty = false;
    if (auto* title = _title.Get())
        title->SetText("Log  errors " + std::to_string(_errorCount) + "  warnings " + std::to_string(_warningCount) +
                       "  info " + std::to_string(_infoCount));
    // The rows show the newest lines in the order they came, the newest in the last row used.
    const std::size_t shown = std::min(_lines.size(), _rows.size());
    const std::size_t firstLine = _lines.size() - shown;
    for (std::size_t r = 0; r < _rows.size(); ++r) {
        engine::Text* row = _rows[r].Get();
        if (!row) continue;
        if (r >= shown) {
            row->SetText("");
            continue;
        }
        // A copy: a line logged while the row changes must not move the one being shown.
        const Line line = _lines[firstLine + r];
        row->SetText(line.text);
        row->SetColor(ColorOf(line.type));
    }
}

}  // namespace Start
