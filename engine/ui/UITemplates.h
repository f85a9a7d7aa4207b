#pragma once
// Registers the UI component kinds of object templates: "Canvas", "CanvasScaler",
// "CanvasGroup", "GraphicRaycaster", "RectMask2D", "Image", "RawImage", "Text", "Button",
// "InputField".
// Settings (every one optional; names of enumerations as text, or their numbers):
//   Canvas            renderMode, sortingOrder, sortingLayerName, overrideSorting,
//                     planeDistance, pixelPerfect, additionalShaderChannels
//   CanvasScaler      uiScaleMode, referenceResolution [w, h], screenMatchMode,
//                     matchWidthOrHeight, scaleFactor, referencePixelsPerUnit
//   CanvasGroup       alpha, interactable, blocksRaycasts, ignoreParentGroups
//   GraphicRaycaster  ignoreReversedGraphics
//   RectMask2D        padding [left, bottom, right, top]
//   Image             sprite or texture {"asset": path} (a texture becomes a sprite of the
//                     whole texture), border [left, bottom, right, top] in pixels,
//                     pixelsPerUnit, color [r, g, b, a] or "#RRGGBB[AA]", raycastTarget,
//                     imageType (or type), fillMethod, fillAmount, fillOrigin, fillClockwise,
//                     fillCenter, preserveAspect, material {"asset": path}
//   RawImage          texture, uvRect [x, y, w, h], color, raycastTarget, material
//   Text              text, font (a name, a file path, or {"asset": path} of the font's
//                     bytes), fontSize, fontStyle, color, alignment, supportRichText (or
//                     richText), resizeTextForBestFit (or bestFit), resizeTextMinSize,
//                     resizeTextMaxSize, lineSpacing, horizontalOverflow, verticalOverflow,
//                     raycastTarget
//   Button            interactable, transition, colors {normalColor, highlightedColor,
//                     pressedColor, selectedColor, disabledColor, colorMultiplier,
//                     fadeDuration}
//   InputField        characterLimit, caretBlinkRate, caretWidth, caretColor, interactable
//                     (its text and placeholder are the children "Text" and "Placeholder")
// A setting of the wrong kind is an error naming it (the instantiation logs it and goes on).
#include "engine/assets/TemplateSettings.h"

namespace engine {
class Text;
}

namespace engine::ui {

void RegisterTemplateComponents();
// A Text's settings but its text (for kinds derived from Text, which set their text themselves).
void ApplyTextSettings(Text& text, const TemplateSettings& settings);

}  // namespace engine::ui
