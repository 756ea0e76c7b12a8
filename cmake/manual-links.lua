-- A pandoc filter for the shipped manual: a link to another document of the
-- source tree (README.md, docs/presets.md, ...) would lead nowhere beside
-- the installed HTML, so it becomes its text followed by where that
-- document is in the source. Web links and links within the page stay.
function Link(link)
  local target = link.target
  if target:match("^%a[%w+.-]*:") or target:match("^#") then
    return link
  end
  local path = target:gsub("#.*$", "")
  if path:match("^%.%./") then
    path = path:gsub("^%.%./", "")
  else
    path = "docs/" .. path
  end
  local inlines = link.content
  inlines:insert(pandoc.Str(" ("))
  inlines:insert(pandoc.Code(path))
  inlines:insert(pandoc.Str(" in the source)"))
  return inlines
end
