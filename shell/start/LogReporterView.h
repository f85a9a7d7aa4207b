#pragma once
// The in-app log viewer: a panel over every screen that lists the most recent log lines, each
// coloured by its level (information white, warning yellow, error, assert and exception red),
// under a title that counts the lines by level since the viewer opened. It hears the engine's
// log-message event from its creation to its destruction and keeps at most MaxKeptLines lines;
// the panel shows the newest VisibleLines of them in the order they came (the newest in the
// last row used), the first line of each message only, cut to MaxLineBytes.
//
// The viewer is the component "LogReporterView" of its object template (Starter's
// logReporter): the template brings its own overlay canvas, sorted above the app's UI canvas,
// since the viewer may open before the UI layers exist. It finds its rows by path:
// "Panel/Title" and "Panel/Lines/Line0" .. "Line<VisibleLines - 1>" (texts); rows the
// template lacks are left out. The rows are refreshed once per frame when lines came in.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class ObjectTemplate;
class Text;
}  // namespace engine

namespace Start {

class LogReporterView : public engine::Component {
public:
    static constexpr const char* TemplateType = "LogReporterView";
    static constexpr std::size_t MaxKeptLines = 200;
    static constexpr int VisibleLines = 14;
    // A row shows one line of the panel's width; longer messages are cut to this many bytes.
    static constexpr std::size_t MaxLineBytes = 240;

    struct Line {
        engine::LogType type;
        std::string text;
    };

    // Registers the template component kind "LogReporterView" (no settings).
    static void RegisterTemplateComponent();
    // The built-in template of the viewer: an overlay canvas (sorting order 30000) whose panel
    // covers the upper half of the screen, with the title and VisibleLines rows.
    static std::shared_ptr<engine::ObjectTemplate> DefaultTemplate();

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    void OnLogMessage(const std::string& condition, const std::string& stackTrace, engine::LogType type);

    const std::deque<Line>& lines() const { return _lines; }
    std::int64_t errorCount() const { return _errorCount; }
    std::int64_t warningCount() const { return _warningCount; }
    std::int64_t infoCount() const { return _infoCount; }
    // The texts of the title and the rows as they are shown now.
    std::string titleText() const;
    std::vector<std::string> rowTexts() const;

    // Writes the kept lines into the title and the rows now.
    void Refresh();

private:
    engine::Log::MessageEvent::Handler Handler();

    std::deque<Line> _lines;
    std::int64_t _errorCount = 0;
    std::int64_t _warningCount = 0;
    std::int64_t _infoCount = 0;
    bool _dirty = false;
    bool _listening = false;
    engine::Ref<engine::Text> _title;
    std::vector<engine::Ref<engine::Text>> _rows;
};

}  // namespace Start
