-- The lesson's texts. A resource update replaces this file (the first published update
-- renames the letters lesson), so a change of wording reaches every app without a new build.
return {
  appTitle = "小书虫识字",
  -- Rich-text markup (Framework.RichTextExt): %s is the child's name.
  welcome = '欢迎你，<b>%s</b>！<quad type="sprite" value="star" size="34"/>今天认识几个新字吧：<a type="lesson" value="letters"><u><font color="#E8731C">开始识字</font></u></a>',
  childDefault = "小朋友",
  lettersTitle = "认识汉字",
  lettersHint = "点一点字卡听读音，再把字卡拖到对的图上",
  storiesTitle = "故事 · 月亮船",
  locked = "未解锁",
  pinyinTitle = "拼音乐园",
  countTitle = "数一数",
  parentsTitle = "家长角",
  back = "返回",
  stars = "★ %d",
  right = "对了！",
  wrong = "再试一次",
  quitTitle = "退出",
  quitText = "要离开小书虫识字吗？学到的星星都已保存。",
}
