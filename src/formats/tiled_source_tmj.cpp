// The TMJ side of a Tiled document's Save: the document as read (members in their order),
// with the edited tile layers' data, the light objects and nextobjectid written in.
#include <algorithm>
#include <charconv>

#include "formats/tiled_export.h"
#include "formats/tiled_patch.h"
#include "formats/tiled_read.h"
#include "formats/tiled_source_patch.h"

namespace vorlane::formats::tiled {

namespace {

bool isText(const Json& j, const char* key) { return j.is_object() && j.contains(key) && j[key].is_string(); }

float numberOf(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_number() ? j[key].get<float>() : 0.0f;
}

// A float as JSON writes it shortest: whole numbers as integers, as the other editor does.
Json number(float value) {
  const std::string text = floatText(value);
  if (text.find_first_of(".eE") == std::string::npos) return std::stoll(text);
  return std::stod(text);
}

Json valueOf(const PropertyText& p) {
  if (p.type == "float") return number(std::stof(p.value));
  if (p.type == "int") return std::stoll(p.value);
  if (p.type == "bool") return p.value == "true";
  return p.value;
}

struct LightNode {
  Json* object;
  Json* group;
  float offsetX, offsetY;
};

class Walk {
 public:
  std::vector<Json*> layers;
  std::vector<LightNode> lights;
  std::vector<const Json*> objects;

  void run(Json& parent, float offsetX, float offsetY) {
    if (!parent.contains("layers") || !parent["layers"].is_array()) return;
    for (Json& layer : parent["layers"]) {
      if (!isText(layer, "type")) continue;
      const float x = offsetX + numberOf(layer, "offsetx"), y = offsetY + numberOf(layer, "offsety");
      const std::string type = layer["type"];
      if (type == "tilelayer") layers.push_back(&layer);
      if (type == "group") run(layer, x, y);
      if (type != "objectgroup" || !layer.contains("objects") || !layer["objects"].is_array()) continue;
      for (Json& o : layer["objects"]) {
        objects.push_back(&o);
        const std::string kind = o.contains("type") && o["type"].is_string() ? o["type"].get<std::string>()
                                 : isText(o, "class")                         ? o["class"].get<std::string>()
                                                                              : "";
        if (namesLight(kind)) lights.push_back({&o, &layer, x, y});
      }
    }
  }
};

bool hasProperty(const Json& object, const std::string& name) {
  if (!object.contains("properties")) return false;
  const Json& props = object["properties"];
  if (props.is_object()) return props.contains(name);
  if (props.is_array())
    for (const Json& p : props)
      if (p.is_object() && p.contains("name") && p["name"] == name) return true;
  return false;
}

void setProperty(Json& object, const PropertyText& p) {
  if (object.contains("properties") && object["properties"].is_object()) {  // before 1.2: name: value, types apart
    object["properties"][p.name] = valueOf(p);
    if (object.contains("propertytypes") && object["propertytypes"].is_object()) object["propertytypes"][p.name] = p.type;
    return;
  }
  if (!object.contains("properties") || !object["properties"].is_array()) object["properties"] = Json::array();
  for (Json& property : object["properties"])
    if (property.is_object() && property.contains("name") && property["name"] == p.name) {
      property["value"] = valueOf(p);
      return;
    }
  object["properties"].push_back(Json{{"name", p.name}, {"type", p.type}, {"value", valueOf(p)}});
}

class Patcher {
 public:
  Patcher(Json& map, const Patch& patch) : map_(map), patch_(patch) { walk_.run(map, 0, 0); }

  void layers() {
    for (std::size_t d = 0; d < walk_.layers.size() && d < patch_.layers.size(); ++d)
      if (!patch_.layers[d].empty()) layer(*walk_.layers[d], patch_.layers[d]);
  }

  void lights() {
    if (walk_.lights.size() != patch_.lights.size()) refuse("the light objects are not the ones read");
    Json* group = nullptr;
    float groupX = 0, groupY = 0;
    std::vector<Json*> emptied;  // groups that lose objects
    for (std::size_t i = 0; i < patch_.lights.size(); ++i) {
      const LightSlot& slot = patch_.lights[i];
      const LightNode& node = walk_.lights[i];
      if (!slot.removed) {
        group = node.group;
        groupX = node.offsetX;
        groupY = node.offsetY;
      }
      if (!slot.changed()) continue;
      if (slot.removed) {
        // Marked now and taken out last: erasing moves the objects the other pointers point at.
        *node.object = Json(Json::value_t::discarded);
        emptied.push_back(node.group);
        continue;
      }
      Json& o = *node.object;
      if (slot.was.x != slot.now.x) o["x"] = number(slot.now.x + patch_.shiftX() - node.offsetX);
      if (slot.was.y != slot.now.y) o["y"] = number(slot.now.y + patch_.shiftY() - node.offsetY);
      for (const PropertyText& p : lightUpdates(slot.was, slot.now, [&](const std::string& n) { return hasProperty(o, n); }))
        setProperty(o, p);
    }
    long long nextId = nextObjectId();
    for (const map::Light& light : patch_.added) {
      if (!group) {
        group = newGroup();
        groupX = groupY = 0;
      }
      Json o = {{"class", "light"}, {"height", 0}, {"id", nextId++}, {"name", ""}, {"point", true}, {"rotation", 0},
                {"visible", true}, {"width", 0}, {"x", number(light.x + patch_.shiftX() - groupX)},
                {"y", number(light.y + patch_.shiftY() - groupY)}};
      if (!usesClass()) {
        o.erase("class");
        o["type"] = "light";
      }
      for (const PropertyText& p : lightProperties(light)) setProperty(o, p);
      pending_.emplace_back(group, std::move(o));
    }
    for (Json* g : emptied) {
      Json& list = (*g)["objects"];
      Json kept = Json::array();
      for (Json& o : list)
        if (!o.is_discarded()) kept.push_back(std::move(o));
      list = std::move(kept);
    }
    for (auto& [g, o] : pending_) (*g)["objects"].push_back(std::move(o));
    if (!patch_.added.empty() || map_.contains("nextobjectid")) map_["nextobjectid"] = std::max<long long>(nextId, map_.value("nextobjectid", 1LL));
    if (newGroup_) map_["layers"].push_back(std::move(*newGroup_));
  }

 private:
  void layer(Json& layer, const std::vector<std::uint32_t>& gids) {
    if (!layer.contains("chunks") || !layer["chunks"].is_array()) {
      if (!map_.value("infinite", false)) {
        layer["data"] = tmjData(layer, gids, patch_.mapWidth);
        return;
      }
      layer["chunks"] = Json::array();
    }
    std::vector<bool> covered(gids.size(), false);
    for (Json& chunk : layer["chunks"]) {
      const auto w = chunk.value("width", std::int64_t{0}), h = chunk.value("height", std::int64_t{0});
      const std::int64_t x0 = chunk.value("x", std::int64_t{0}) - patch_.originColumn;
      const std::int64_t y0 = chunk.value("y", std::int64_t{0}) - patch_.originRow;
      chunk["data"] = tmjData(layer, patch_.cut(gids, covered, x0, y0, w, h), w);
    }
    for (const auto& at : patch_.newChunks(gids, covered)) {
      Json chunk = {{"data", Json()}, {"height", Patch::kChunk}, {"width", Patch::kChunk}, {"x", at.second}, {"y", at.first}};
      chunk["data"] = tmjData(layer, patch_.cut(gids, covered, at.second - patch_.originColumn, at.first - patch_.originRow, Patch::kChunk, Patch::kChunk), Patch::kChunk);
      layer["chunks"].push_back(std::move(chunk));
    }
  }

  Json* newGroup() {
    newGroup_ = std::make_unique<Json>(Json{{"draworder", "topdown"}, {"name", "Lights"}, {"objects", Json::array()},
                                            {"opacity", 1}, {"type", "objectgroup"}, {"visible", true}, {"x", 0}, {"y", 0}});
    if (map_.contains("nextlayerid") && map_["nextlayerid"].is_number_integer()) {
      (*newGroup_)["id"] = map_["nextlayerid"];
      map_["nextlayerid"] = map_["nextlayerid"].get<long long>() + 1;
    }
    return newGroup_.get();
  }

  bool usesClass() const {
    for (const LightNode& l : walk_.lights)
      if (l.object->contains("class")) return true;
    for (const LightNode& l : walk_.lights)
      if (l.object->contains("type")) return false;
    const std::string version = isText(map_, "tiledversion") ? map_["tiledversion"].get<std::string>() : "";
    const auto dot = version.find('.');
    const int major = std::atoi(version.c_str()), minor = dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
    return major > 1 || (major == 1 && minor >= 9);
  }

  long long nextObjectId() const {
    long long next = map_.contains("nextobjectid") && map_["nextobjectid"].is_number_integer() ? map_["nextobjectid"].get<long long>() : 1;
    for (const Json* o : walk_.objects)
      if (o->contains("id") && (*o)["id"].is_number_integer()) next = std::max(next, (*o)["id"].get<long long>() + 1);
    return next;
  }

  Json& map_;
  const Patch& patch_;
  Walk walk_;
  std::unique_ptr<Json> newGroup_;
  std::vector<std::pair<Json*, Json>> pending_;
};

// One member or element a line, as the other editor writes its maps, but lists of plain
// values (layer data above all) on one line each: a big map's GIDs stay one line per layer.
void writeJson(const Json& j, int depth, std::string& out) {
  const auto pad = [&](int d) { out.append(static_cast<std::size_t>(d), ' '); };
  const bool plain = j.is_array() && std::none_of(j.begin(), j.end(), [](const Json& e) { return e.is_structured(); });
  if (!j.is_structured() || j.empty() || plain) {
    if (!plain) {
      out += j.dump();
      return;
    }
    out += '[';
    for (std::size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
    out += ']';
    return;
  }
  out += j.is_object() ? "{\n" : "[\n";
  std::size_t i = 0;
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      pad(depth + 1);
      out += Json(key).dump() + ":";
      writeJson(value, depth + 1, out);
      out += ++i < j.size() ? ",\n" : "\n";
    }
  } else {
    for (const Json& value : j) {
      pad(depth + 1);
      writeJson(value, depth + 1, out);
      out += ++i < j.size() ? ",\n" : "\n";
    }
  }
  pad(depth);
  out += j.is_object() ? '}' : ']';
}

}  // namespace

std::string patchTmj(std::string_view text, const Patch& patch) {
  Json map = Json::parse(text.begin(), text.end(), nullptr, false);
  if (map.is_discarded() || !map.is_object()) refuse("the map no longer reads as JSON");
  if (patch.from != patch.to) moveTmjPaths(map, patch.from, patch.to);
  Patcher patcher(map, patch);
  patcher.layers();
  patcher.lights();
  std::string out;
  writeJson(map, 0, out);
  return out + "\n";
}

}  // namespace vorlane::formats::tiled
