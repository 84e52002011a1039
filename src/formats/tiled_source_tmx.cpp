// The TMX side of a Tiled document's Save: the tree as read, with the edited tile layers'
// data, the light objects and nextobjectid written in; everything else as it was.
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "formats/tiled_export.h"
#include "formats/tiled_patch.h"
#include "formats/tiled_read.h"
#include "formats/tiled_source_patch.h"

namespace vorlane::formats::tiled {

namespace {

bool named(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

bool isWhiteText(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata && std::string_view(node.value()).find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The white space the file puts before `node`, or `fallback`.
std::string indentBefore(pugi::xml_node node, const std::string& fallback) {
  pugi::xml_node before = node ? node.previous_sibling() : pugi::xml_node();
  return before && isWhiteText(before) ? before.value() : fallback;
}

// A new child element at the end of `parent`, indented one step deeper than `parent`.
pugi::xml_node appendIndented(pugi::xml_node parent, const char* name, const std::string& parentIndent) {
  const std::string inner = parentIndent + " ";
  pugi::xml_node last = parent.last_child();
  if (last && isWhiteText(last)) {
    last.set_value(inner.c_str());
  } else {
    parent.append_child(pugi::node_pcdata).set_value(inner.c_str());
  }
  pugi::xml_node child = parent.append_child(name);
  parent.append_child(pugi::node_pcdata).set_value(parentIndent.c_str());
  return child;
}

std::string indentOf(pugi::xml_node node) { return indentBefore(node, "\n"); }

struct LightNode {
  pugi::xml_node object;
  float offsetX, offsetY;
};

// The tile layers and light objects in the order the reader met them.
class Walk {
 public:
  std::vector<pugi::xml_node> layers;
  std::vector<LightNode> lights;
  std::vector<pugi::xml_node> objects;  // every object, for the largest id

  void run(pugi::xml_node parent, float offsetX, float offsetY) {
    for (pugi::xml_node child : parent.children()) {
      const float x = offsetX + child.attribute("offsetx").as_float(), y = offsetY + child.attribute("offsety").as_float();
      if (named(child, "layer")) layers.push_back(child);
      if (named(child, "group")) run(child, x, y);
      if (!named(child, "objectgroup")) continue;
      for (pugi::xml_node o : child.children("object")) {
        objects.push_back(o);
        const char* type = o.attribute("type") ? o.attribute("type").value() : o.attribute("class").value();
        if (namesLight(type)) lights.push_back({o, x, y});
      }
    }
  }
};

void setProperty(pugi::xml_node object, const PropertyText& p) {
  pugi::xml_node props = object.child("properties");
  if (!props) {
    // Properties come first in an object, as the other editor writes them.
    pugi::xml_node first = object.first_child();
    const std::string indent = indentOf(object);
    if (!first) {
      object.append_child(pugi::node_pcdata).set_value((indent + " ").c_str());
      props = object.append_child("properties");
      object.append_child(pugi::node_pcdata).set_value(indent.c_str());
    } else {
      const bool white = isWhiteText(first);
      props = white ? object.insert_child_after("properties", first) : object.prepend_child("properties");
      object.insert_child_after(pugi::node_pcdata, props).set_value((indent + " ").c_str());
      if (!white) object.insert_child_before(pugi::node_pcdata, props).set_value((indent + " ").c_str());
    }
    props.append_child(pugi::node_pcdata).set_value((indent + " ").c_str());
  }
  for (pugi::xml_node property : props.children("property"))
    if (p.name == property.attribute("name").value()) {
      // A multi-line text keeps its value as the element's text.
      if (!property.attribute("value") && property.first_child())
        property.text().set(p.value.c_str());
      else
        (property.attribute("value") ? property.attribute("value") : property.append_attribute("value")).set_value(p.value.c_str());
      return;
    }
  pugi::xml_node property = appendIndented(props, "property", indentOf(props));
  property.append_attribute("name") = p.name.c_str();
  if (p.type != "string") property.append_attribute("type") = p.type.c_str();
  property.append_attribute("value") = p.value.c_str();
}

bool hasProperty(pugi::xml_node object, const std::string& name) {
  for (pugi::xml_node property : object.child("properties").children("property"))
    if (name == property.attribute("name").value()) return true;
  return false;
}

void setPosition(pugi::xml_node object, const char* axis, float value) {
  pugi::xml_attribute a = object.attribute(axis);
  (a ? a : object.append_attribute(axis)).set_value(floatText(value).c_str());
}

void removeWithIndent(pugi::xml_node node) {
  pugi::xml_node parent = node.parent();
  if (pugi::xml_node before = node.previous_sibling(); before && isWhiteText(before)) parent.remove_child(before);
  parent.remove_child(node);
}

class Patcher {
 public:
  Patcher(pugi::xml_node map, const Patch& patch) : map_(map), patch_(patch) { walk_.run(map, 0, 0); }

  void layers() {
    for (std::size_t d = 0; d < walk_.layers.size() && d < patch_.layers.size(); ++d)
      if (!patch_.layers[d].empty()) layer(walk_.layers[d], patch_.layers[d]);
  }

  void lights() {
    if (walk_.lights.size() != patch_.lights.size()) refuse("the light objects are not the ones read");
    pugi::xml_node group;  // where new lights go: the group of the last light read
    float groupX = 0, groupY = 0;
    for (std::size_t i = 0; i < patch_.lights.size(); ++i) {
      const LightSlot& slot = patch_.lights[i];
      const LightNode& node = walk_.lights[i];
      if (!slot.removed) {
        group = node.object.parent();
        groupX = node.offsetX;
        groupY = node.offsetY;
      }
      if (!slot.changed()) continue;
      if (slot.removed) {
        removeWithIndent(node.object);
        continue;
      }
      if (slot.was.x != slot.now.x) setPosition(node.object, "x", slot.now.x + patch_.shiftX() - node.offsetX);
      if (slot.was.y != slot.now.y) setPosition(node.object, "y", slot.now.y + patch_.shiftY() - node.offsetY);
      for (const PropertyText& p : lightUpdates(slot.was, slot.now, [&](const std::string& n) { return hasProperty(node.object, n); }))
        setProperty(node.object, p);
    }
    if (patch_.added.empty()) return;
    if (!group) {
      group = appendIndented(map_, "objectgroup", indentOf(map_));
      if (pugi::xml_attribute next = map_.attribute("nextlayerid")) {
        group.append_attribute("id") = next.value();
        next.set_value(next.as_llong() + 1);
      }
      group.append_attribute("name") = "Lights";
      groupX = groupY = 0;
    }
    const bool classed = usesClass();
    long long nextId = nextObjectId();
    for (const map::Light& light : patch_.added) {
      pugi::xml_node o = appendIndented(group, "object", indentOf(group));
      o.append_attribute("id") = nextId++;
      o.append_attribute(classed ? "class" : "type") = "light";
      o.append_attribute("x") = floatText(light.x + patch_.shiftX() - groupX).c_str();
      o.append_attribute("y") = floatText(light.y + patch_.shiftY() - groupY).c_str();
      for (const PropertyText& p : lightProperties(light)) setProperty(o, p);
      appendIndented(o, "point", indentOf(o));
    }
    pugi::xml_attribute next = map_.attribute("nextobjectid");
    (next ? next : map_.append_attribute("nextobjectid")).set_value(nextId);
  }

 private:
  void layer(pugi::xml_node layer, const std::vector<std::uint32_t>& gids) {
    pugi::xml_node data = layer.child("data");
    if (!data) {
      data = appendIndented(layer, "data", indentOf(layer));
      data.append_attribute("encoding") = "csv";
    }
    if (!data.child("chunk")) {
      if (map_.attribute("infinite").as_int() == 0) {
        setTmxData(data, data, gids, patch_.mapWidth);
        return;
      }
    }
    std::vector<bool> covered(gids.size(), false);
    for (pugi::xml_node chunk : data.children("chunk")) {
      const std::int64_t w = chunk.attribute("width").as_llong(), h = chunk.attribute("height").as_llong();
      const std::int64_t x0 = chunk.attribute("x").as_llong() - patch_.originColumn, y0 = chunk.attribute("y").as_llong() - patch_.originRow;
      setTmxData(data, chunk, patch_.cut(gids, covered, x0, y0, w, h), w);
    }
    for (const auto& at : patch_.newChunks(gids, covered)) {
      pugi::xml_node chunk = appendIndented(data, "chunk", indentOf(data));
      chunk.append_attribute("x") = at.second;
      chunk.append_attribute("y") = at.first;
      chunk.append_attribute("width") = Patch::kChunk;
      chunk.append_attribute("height") = Patch::kChunk;
      chunk.append_child(pugi::node_pcdata).set_value("\n");
      setTmxData(data, chunk, patch_.cut(gids, covered, at.second - patch_.originColumn, at.first - patch_.originRow, Patch::kChunk, Patch::kChunk), Patch::kChunk);
    }
  }

  // Maps of 1.9 and later name an object's kind its class.
  bool usesClass() const {
    for (const LightNode& l : walk_.lights)
      if (l.object.attribute("class")) return true;
    for (const LightNode& l : walk_.lights)
      if (l.object.attribute("type")) return false;
    const std::string version = map_.attribute("version").value();
    const auto dot = version.find('.');
    const int major = std::atoi(version.c_str()), minor = dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
    return major > 1 || (major == 1 && minor >= 9);
  }

  long long nextObjectId() const {
    long long next = map_.attribute("nextobjectid").as_llong();
    for (pugi::xml_node o : walk_.objects) next = std::max(next, o.attribute("id").as_llong() + 1);
    return std::max(next, 1LL);
  }

  pugi::xml_node map_;
  const Patch& patch_;
  Walk walk_;
};

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string patchTmx(std::string_view text, const Patch& patch) {
  // Parsed as the reader parses it, keeping white space and comments; what comes before the
  // map (declaration, doctype) is copied as it was, so the map reads back as it read.
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments,
                       pugi::encoding_utf8))
    refuse("the map no longer reads as XML");
  pugi::xml_node map = doc.child("map");
  if (!map) refuse("the map no longer reads as TMX");
  if (patch.from != patch.to) moveTmxPaths(map, patch.from, patch.to);
  Patcher patcher(map, patch);
  patcher.layers();
  patcher.lights();
  // Raw: the white space read is in the tree already, so the layout stays the file's.
  const auto start = text.rfind('<', static_cast<std::size_t>(std::max<std::ptrdiff_t>(map.offset_debug(), 0)));
  StringWriter out;
  out.text = std::string(text.substr(0, start == std::string_view::npos ? 0 : start));
  map.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  for (pugi::xml_node after = map.next_sibling(); after; after = after.next_sibling()) {
    out.text += '\n';
    after.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  }
  const auto end = text.find_last_not_of(" \t\r\n");
  if (end != std::string_view::npos) out.text += text.substr(end + 1);
  return out.text;
}

}  // namespace vorlane::formats::tiled
