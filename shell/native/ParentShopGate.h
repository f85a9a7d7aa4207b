#pragma once
// The parental gate in front of shop pages: a modal overlay that asks for the product of two
// factors from 2 to 9 before a protected action goes on (a shop page in a web view, the shop
// web view, the host's own shop). The caller passes two callbacks; exactly one of them runs
// for each gate that opens: `verified` after the right answer, `cancelled` when the gate
// closes any other way (the close button, Escape, Cancel(), the gate's object destroyed).
// At most one gate is open: Show while one is open drops the new callbacks, which never run.
//
// The overlay is built in code when it opens: a canvas over everything (sorting order 32760,
// scaled from 2338 x 1734 reference pixels, "expand"), a backdrop showing the current frame
// blurred (captured at the end of the frame the gate opens in, shrunk to a quarter and blurred
// by the renderer with the "ParentShopGate/Blur" shader, three times along x then y) under a
// dim layer, and the question panel with its ten digit buttons and the close button. Its
// shapes are drawn into two 128 x 128 textures at run time (a disc and a rounded square);
// fonts, panel texture, sounds and the blur shader are built-in resources.
//
// Life of a gate: opening (capture, 0.25 s fade-in; digits are ignored) -> accepting -> one
// answer judged when as many digits are entered as the product has -> wrong (0.36 s shake,
// a new question, accepting again) or closing (0.25 s fade-out, then the object goes and the
// one callback runs). Animations run in real time, whatever the time scale.
//
// Safety: the verified callback runs only from Exit after Enter judged the right answer; Enter
// takes digits only from the gate's own buttons. While a gate is open, input that scripts
// inject (Engine.Input) is refused, so content cannot answer the gate on a parent's behalf.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RoutineHandle.h"
#include "engine/scene/Vector2.h"

namespace engine {
class AudioClip;
class CanvasGroup;
class Font;
class Image;
class RawImage;
class RectTransform;
class SceneObject;
class Sprite;
class Text;
class Texture2D;
}  // namespace engine

namespace Tovik {

// The gate's two fonts: `chinese` for the Chinese texts, `numbers` for digits and signs. Read
// from the built-in resource "ParentShopGate/Fonts" (a JSON object naming each font by an
// engine font name or a font file among the resources); a missing or unreadable entry falls
// back to the engine's font.
struct ParentShopGateAssets {
    std::shared_ptr<engine::Font> chinese;
    std::shared_ptr<engine::Font> numbers;

    static ParentShopGateAssets Load();
};

class ParentShopGate : public engine::Component {
public:
    using Callback = std::function<void()>;

    static constexpr int kSortingOrder = 32760;
    static constexpr float kReferenceWidth = 2338.0f;
    static constexpr float kReferenceHeight = 1734.0f;
    static constexpr float kPanelWidth = 1430.0f;
    static constexpr float kPanelHeight = 773.1f;
    static constexpr int kShapeSize = 128;

    // ---- the gate's interface ----
    static bool IsOpen();
    // Opens a gate unless one is open (then the callbacks are dropped and never run).
    static void Show(Callback verified, Callback cancelled);
    // Closes an open gate as not verified.
    static void Cancel();
    // The open gate, or null.
    static ParentShopGate* Current();

    // ---- the steps of the gate ----
    void Build();
    void CreateShapes();
    void ApplyLayout(engine::Rect safeArea);
    // The panel rectangle to fill, in screen pixels, for a viewport and its safe area.
    static engine::Rect CalculatePanelRect(engine::Vector2 viewport, engine::Rect safeArea);
    // A new UI object under parent with the given size and anchored position.
    static engine::Ref<engine::RectTransform> Rect(const std::string& name, const engine::Ref<engine::SceneObject>& parent,
                                                   engine::Vector2 size, engine::Vector2 position);
    void NextQuestion();
    void Enter(int digit);
    void PlayAnswerSound(bool correct);
    void Close(bool verified);

    // The textures of the two shapes, drawn as the gate draws them (tests).
    static std::shared_ptr<engine::Texture2D> MakeShapeTexture();
    static std::shared_ptr<engine::Texture2D> MakeCloseTexture();

    // ---- what the gate shows and where it stands (tests, diagnostics) ----
    int a() const { return a_; }
    int b() const { return b_; }
    const std::string& digits() const { return digits_; }
    bool accepting() const { return accepting_; }
    bool closing() const { return closing_; }
    // The blurred capture shown in the backdrop (null before it is made or when none was).
    const std::shared_ptr<engine::Texture2D>& blurred() const { return blurred_; }
    engine::RectTransform* panel() const;
    engine::RectTransform* layout() const;
    float panelAlpha() const;
    float backdropAlpha() const;
    // The screen centre of a digit button (0 .. 9) or of the close button (-1), in pixels.
    engine::Vector2 ButtonCentre(int digit) const;

    // The factors of the questions come from one generator per run, seeded from the system's
    // random device mixed with the clock; tests may seed it to replay a run.
    static void SeedQuestions(std::uint64_t seed);

    void Update() override;
    void OnDestroy() override;

private:
    engine::Routine Open();
    engine::Routine Animate(bool opening);
    engine::Routine WrongAnswer();
    engine::Routine Exit(bool verified);

    engine::Ref<engine::RectTransform> ImageAt(const std::string& name, const engine::Ref<engine::SceneObject>& parent,
                                               const std::shared_ptr<engine::Sprite>& sprite, engine::Color color,
                                               engine::Vector2 position, engine::Vector2 size);
    engine::Ref<engine::RectTransform> ButtonAt(const std::string& name, const std::shared_ptr<engine::Sprite>& sprite,
                                                engine::Color color, engine::Vector2 position, engine::Vector2 size,
                                                std::function<void()> onClick);
    engine::Ref<engine::Text> Label(const std::string& name, const engine::Ref<engine::SceneObject>& parent,
                                    const std::string& text, bool numeric, int fontSize, engine::Color color,
                                    engine::Vector2 position, engine::Vector2 size);
    // A label's text, with its outline copies.
    void SetLabel(const engine::Ref<engine::Text>& label, const std::string& text);
    void SetPanelAlpha(float alpha);
    void SetBackdropAlpha(float alpha);
    void SetPanelScale(float scale);
    void Blur();

    static engine::Ref<ParentShopGate> instance;

    Callback completed;
    Callback cancelled;
    engine::Ref<engine::RectTransform> panel_;
    engine::Ref<engine::RectTransform> layout_;
    int layoutWidth = 0;
    int layoutHeight = 0;
    engine::Rect layoutSafeArea;
    std::shared_ptr<engine::AudioClip> wrongSound;
    std::shared_ptr<engine::AudioClip> rightSound;
    engine::Ref<engine::CanvasGroup> panelGroup;
    engine::Ref<engine::CanvasGroup> backdrop;
    engine::Ref<engine::RawImage> blurImage;
    engine::Ref<engine::Text> left;
    engine::Ref<engine::Text> right;
    engine::Ref<engine::Text> answer;
    engine::Ref<engine::Text> title;
    ParentShopGateAssets assets;
    std::shared_ptr<engine::Sprite> circle;
    std::shared_ptr<engine::Sprite> pill;
    std::shared_ptr<engine::Sprite> closeShape;
    std::shared_ptr<engine::Texture2D> shapeTexture;
    std::shared_ptr<engine::Texture2D> closeTexture;
    std::shared_ptr<engine::Texture2D> blurred_;
    int a_ = 0;
    int b_ = 0;
    std::string digits_;
    bool accepting_ = false;
    bool closing_ = false;
    engine::Vector2 panelOrigin{-20.0f, -36.0f};
    engine::Color ink{0.3882353f, 0.10980392f, 0.105882354f, 1.0f};

    // The outline copies of the numeric labels, by label.
    struct Outlined {
        engine::Text* label;
        std::vector<engine::Ref<engine::Text>> copies;
    };
    std::vector<Outlined> outlines_;
    std::vector<engine::Ref<engine::RectTransform>> buttons_;  // digits 0 .. 9, then Close
};

}  // namespace Tovik
