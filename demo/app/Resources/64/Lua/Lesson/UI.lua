-- Small helpers that build the lesson's screens from the engine's UI pieces: plain nodes,
-- pictures, labels and buttons, each a UI object below a parent, laid out in the canvas's
-- design units (1280 x 720, the origin in the middle of the parent).
local Assets = require("Lesson.Assets")

local UI = {}

UI.Ink = Engine.Color(0.12, 0.23, 0.37, 1)
UI.White = Engine.Color(1, 1, 1, 1)

-- The canvas units of the screen: UILayerManager's size after fitting.
function UI.Size()
  local ui = Framework.UILayerManager.instance
  return ui.width, ui.height
end

-- The transform of a scene object, or the transform itself (reading a member a class does not
-- have is an error, so the question is asked in a protected call).
local function TransformOf(node)
  local ok, transform = pcall(function() return node.transform end)
  if ok then return transform end
  return node
end
UI.TransformOf = TransformOf

-- A UI object named name below parent (a scene object or a transform), size w x h at (x, y)
-- from the parent's middle.
function UI.Node(parent, name, w, h, x, y, ...)
  local go = Engine.GameObject(name, Engine.RectTransform, ...)
  go.transform:SetParent(TransformOf(parent), false)
  go.transform.sizeDelta = Engine.Vector2(w or 100, h or 100)
  go.transform.anchoredPosition = Engine.Vector2(x or 0, y or 0)
  return go
end

-- A node that fills its parent.
function UI.Fill(parent, name, ...)
  local go = UI.Node(parent, name, 0, 0, 0, 0, ...)
  go.transform.anchorMin = Engine.Vector2(0, 0)
  go.transform.anchorMax = Engine.Vector2(1, 1)
  return go
end

-- A picture: a texture of the bundles shown whole, or sliced when border is given
-- ({left, bottom, right, top} in texture pixels; ppu: texture pixels per 100 units).
function UI.Picture(parent, name, path, w, h, x, y, border, ppu)
  local go = UI.Node(parent, name, w, h, x, y, Engine.Image)
  local image = go:GetComponent("Image")
  local texture = Assets.Texture(path)
  if border then
    local size = Engine.Rect(0, 0, texture.width, texture.height)
    image.sprite = Engine.Sprite.Create(texture, size, Engine.Vector2(0.5, 0.5), ppu or 100,
      Engine.Vector4(border[1], border[2], border[3], border[4]))
    image.type = Engine.Image.Type.Sliced
  else
    image.sprite = Engine.Sprite.FromTexture(texture)
  end
  return go, image
end

-- A plain coloured rectangle.
function UI.Panel(parent, name, color, w, h, x, y)
  local go = UI.Node(parent, name, w, h, x, y, Engine.Image)
  local image = go:GetComponent("Image")
  image.color = color
  return go, image
end

-- A text; it lets the pointer through unless asked.
function UI.Label(parent, name, text, fontSize, w, h, x, y, color, alignment)
  local go = UI.Node(parent, name, w, h, x, y, Engine.Text)
  local label = go:GetComponent("Text")
  label.text = text
  label.fontSize = fontSize
  label.color = color or UI.Ink
  label.alignment = alignment or Engine.TextAnchor.MiddleCenter
  label.raycastTarget = false
  return go, label
end

-- Makes a UI object pressable: a UI button (which the trigger reads `interactable` from) and a
-- pressable-button trigger, whose click comes once the press-and-release animation has ended.
function UI.Pressable(go, onClick)
  Framework.SceneObjectUtil.AddComponent(go, Engine.Button)
  Framework.ButtonTrigger.Get(go.transform):AddClickListener(function() onClick() end)
  return go
end

-- A button of the UI's orange (or blue) button picture with a label; onClick runs after the
-- press-and-release animation of a pressable-button trigger.
function UI.Button(parent, name, text, w, h, x, y, onClick, blue)
  local texture = blue and "Assets/Tovik/Res/UI/Textures/button_cancel.png" or "Assets/Tovik/Res/UI/Textures/button.png"
  local go = UI.Picture(parent, name, texture, w, h, x, y, { 56, 56, 56, 56 }, 200)
  UI.Label(go, "Text", text, math.floor(h * 0.42), w, h, 0, 0, UI.White)
  return UI.Pressable(go, onClick)
end

-- Destroys every child of a node (at the end of the frame).
function UI.Clear(node)
  local transform = TransformOf(node)
  for i = transform.childCount - 1, 0, -1 do
    Engine.Object.Destroy(transform:GetChild(i).gameObject)
  end
end

return UI
