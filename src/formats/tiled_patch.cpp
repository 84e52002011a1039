#include "formats/tiled_patch.h"

#include <cstring>
#include <vector>

#include "formats/bake_map_atlas.h"
#include "formats/layer_data.h"

namespace vorlane::formats::tiled {

namespace {

bool named(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

bool isText(const Json& j, const char* key) { return j.is_object() && j.contains(key) && j[key].is_string(); }

void moveTmjPath(Json& j, const char* key, const std::string& from, const std::string& to) {
  if (isText(j, key)) j[key] = movedPath(j[key].get<std::string>(), from, to);
}

}  // namespace

void moveTmxPaths(pugi::xml_node node, const std::string& from, const std::string& to) {
  for (pugi::xml_node child : node.children()) {
    pugi::xml_attribute a;
    if (named(child, "image") || named(child, "tileset")) a = child.attribute("source");
    if (named(child, "object")) a = child.attribute("template");
    if (named(child, "property") && std::strcmp(child.attribute("type").value(), "file") == 0) a = child.attribute("value");
    if (a) a.set_value(movedPath(a.value(), from, to).c_str());
    moveTmxPaths(child, from, to);
  }
}

void moveTmjPaths(Json& j, const std::string& from, const std::string& to) {
  if (j.is_array()) {
    for (Json& v : j) moveTmjPaths(v, from, to);
    return;
  }
  if (!j.is_object()) return;
  for (const char* key : {"image", "source", "template"}) moveTmjPath(j, key, from, to);
  if (isText(j, "type") && j["type"] == "file") moveTmjPath(j, "value", from, to);
  for (auto& [key, value] : j.items())
    if (key != "data" && key != "chunks") moveTmjPaths(value, from, to);
}

void setTmxData(pugi::xml_node data, pugi::xml_node holder, std::span<const std::uint32_t> gids, std::int64_t columns,
                DataLayout layout) {
  const bool keep = layout == DataLayout::kept;
  const std::string_view encoding = data.attribute("encoding").value();
  if (encoding.empty()) {
    // One <tile> a cell: the ones there take their new GIDs in place, keeping the layout.
    std::vector<pugi::xml_node> cells;
    for (pugi::xml_node t : holder.children("tile")) cells.push_back(t);
    if (keep && cells.size() == gids.size()) {
      for (std::size_t i = 0; i < gids.size(); ++i) {
        pugi::xml_attribute a = cells[i].attribute("gid");
        if (a && a.as_uint() == gids[i]) continue;
        if (gids[i] == 0)
          cells[i].remove_attribute("gid");
        else
          (a ? a : cells[i].append_attribute("gid")).set_value(gids[i]);
      }
      return;
    }
    while (holder.child("tile")) holder.remove_child(holder.child("tile"));
    for (std::uint32_t gid : gids) {
      pugi::xml_node t = holder.append_child("tile");
      if (gid != 0) t.append_attribute("gid") = gid;
    }
    return;
  }
  std::string before = "\n", after = "\n";
  for (pugi::xml_node child = holder.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      const std::string_view old = child.value();
      const auto first = old.find_first_not_of(" \t\r\n"), last = old.find_last_not_of(" \t\r\n");
      if (keep && first != std::string_view::npos) {
        before = old.substr(0, first);
        after = old.substr(last + 1);
      }
      holder.remove_child(child);
    }
    child = next;
  }
  const auto e = encodingOf(encoding, data.attribute("compression").value());
  std::string text = before;
  encodeGids(gids, static_cast<std::int32_t>(columns), *e, text);
  if (keep) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    text += after;
  } else if (text.back() != '\n') {
    text += '\n';
  }
  holder.prepend_child(pugi::node_pcdata).set_value(text.c_str());
}

Json tmjData(const Json& layer, std::span<const std::uint32_t> gids, std::int64_t columns) {
  if (!isText(layer, "encoding") || layer["encoding"] == "csv") return Json(std::vector<std::uint32_t>(gids.begin(), gids.end()));
  const auto e = encodingOf(layer["encoding"].get<std::string>(),
                            isText(layer, "compression") ? layer["compression"].get<std::string>() : "");
  std::string text;
  encodeGids(gids, static_cast<std::int32_t>(columns), *e, text);
  return text;
}

}  // namespace vorlane::formats::tiled
