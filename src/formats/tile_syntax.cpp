#include "formats/tile_syntax.h"

#include <cstring>
#include <sstream>
#include <string>

namespace vorlane::formats::tiled {

namespace {

using Json = nlohmann::ordered_json;

// A property's text as its JSON value: numbers and booleans typed, the rest text.
Json propertyValue(const std::string& type, const std::string& text) {
  if (type == "bool") return text == "true" || text == "1";
  if (type == "int" || type == "object") {
    try {
      return std::stoll(text);
    } catch (const std::exception&) {
      return 0;
    }
  }
  if (type == "float") {
    try {
      return std::stod(text);
    } catch (const std::exception&) {
      return 0.0;
    }
  }
  return text;
}

Json propertiesAsJson(pugi::xml_node owner) {
  Json out = Json::array();
  for (pugi::xml_node p : owner.child("properties").children("property")) {
    const std::string type = p.attribute("type") ? p.attribute("type").value() : "string";
    const std::string text = p.attribute("value") ? p.attribute("value").value() : p.text().get();
    Json property = {{"name", p.attribute("name").value()}, {"type", type}, {"value", propertyValue(type, text)}};
    if (p.attribute("propertytype")) property["propertytype"] = p.attribute("propertytype").value();
    out.push_back(std::move(property));
  }
  return out;
}

Json pointsAsJson(const char* text) {
  Json out = Json::array();
  std::stringstream words(text);
  for (std::string pair; words >> pair;) {
    const auto comma = pair.find(',');
    if (comma == std::string::npos) continue;
    out.push_back({{"x", std::stod(pair.substr(0, comma))}, {"y", std::stod(pair.substr(comma + 1))}});
  }
  return out;
}

Json objectAsJson(pugi::xml_node o) {
  Json j = {{"height", o.attribute("height").as_double()}, {"id", o.attribute("id").as_int()},
            {"name", o.attribute("name").value()},        {"rotation", o.attribute("rotation").as_double()},
            {"type", o.attribute("type") ? o.attribute("type").value() : o.attribute("class").value()},
            {"visible", o.attribute("visible").as_int(1) != 0},
            {"width", o.attribute("width").as_double()},   {"x", o.attribute("x").as_double()},
            {"y", o.attribute("y").as_double()}};
  if (o.child("ellipse")) j["ellipse"] = true;
  if (o.child("point")) j["point"] = true;
  if (pugi::xml_node p = o.child("polygon")) j["polygon"] = pointsAsJson(p.attribute("points").value());
  if (pugi::xml_node p = o.child("polyline")) j["polyline"] = pointsAsJson(p.attribute("points").value());
  if (Json props = propertiesAsJson(o); !props.empty()) j["properties"] = std::move(props);
  return j;
}

std::string valueText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return v.dump();
}

void appendProperties(pugi::xml_node owner, const Json& j) {
  if (!j.contains("properties") || !j["properties"].is_array() || j["properties"].empty()) return;
  pugi::xml_node props = owner.append_child("properties");
  for (const Json& p : j["properties"]) {
    if (!p.is_object()) continue;
    pugi::xml_node property = props.append_child("property");
    property.append_attribute("name") = valueText(p.value("name", Json(""))).c_str();
    if (p.contains("type") && p["type"] != "string") property.append_attribute("type") = valueText(p["type"]).c_str();
    if (p.contains("propertytype")) property.append_attribute("propertytype") = valueText(p["propertytype"]).c_str();
    if (p.contains("value")) property.append_attribute("value") = valueText(p["value"]).c_str();
  }
}

std::string pointsText(const Json& points) {
  std::string text;
  for (const Json& p : points) {
    if (!p.is_object()) continue;
    if (!text.empty()) text += ' ';
    text += valueText(p.value("x", Json(0))) + "," + valueText(p.value("y", Json(0)));
  }
  return text;
}

void appendObject(pugi::xml_node group, const Json& o) {
  pugi::xml_node object = group.append_child("object");
  for (const char* key : {"id", "name", "type", "class", "x", "y", "width", "height", "rotation"}) {
    if (!o.contains(key)) continue;
    const Json& v = o[key];
    // What the other editor leaves out at its defaults.
    if ((v.is_string() && v.get<std::string>().empty()) || (v.is_number() && v == 0 && std::strcmp(key, "x") != 0 &&
                                                            std::strcmp(key, "y") != 0 && std::strcmp(key, "id") != 0))
      continue;
    object.append_attribute(key) = valueText(v).c_str();
  }
  if (o.contains("visible") && o["visible"] == false) object.append_attribute("visible") = 0;
  appendProperties(object, o);
  if (o.value("ellipse", false)) object.append_child("ellipse");
  if (o.value("point", false)) object.append_child("point");
  for (const char* shape : {"polygon", "polyline"})
    if (o.contains(shape) && o[shape].is_array()) object.append_child(shape).append_attribute("points") = pointsText(o[shape]).c_str();
}

}  // namespace

Json tileAsJson(pugi::xml_node tile) {
  Json j = {{"id", tile.attribute("id").as_uint()}};
  if (tile.attribute("type")) j["type"] = tile.attribute("type").value();
  if (tile.attribute("class")) j["class"] = tile.attribute("class").value();
  if (tile.attribute("probability")) j["probability"] = tile.attribute("probability").as_double();
  if (Json props = propertiesAsJson(tile); !props.empty()) j["properties"] = std::move(props);
  if (pugi::xml_node group = tile.child("objectgroup")) {
    Json objects = Json::array();
    for (pugi::xml_node o : group.children("object")) objects.push_back(objectAsJson(o));
    j["objectgroup"] = {{"draworder", group.attribute("draworder") ? group.attribute("draworder").value() : "topdown"},
                        {"name", group.attribute("name").value()},
                        {"objects", std::move(objects)},
                        {"opacity", 1},
                        {"type", "objectgroup"},
                        {"visible", true},
                        {"x", 0},
                        {"y", 0}};
    if (group.attribute("id")) j["objectgroup"]["id"] = group.attribute("id").as_int();
  }
  return j;
}

pugi::xml_node appendTileAsXml(pugi::xml_node parent, const Json& j) {
  pugi::xml_node tile = parent.append_child("tile");
  tile.append_attribute("id") = j.is_object() && j.contains("id") ? valueText(j["id"]).c_str() : "0";
  if (!j.is_object()) return tile;
  for (const char* key : {"type", "class", "probability"})
    if (j.contains(key)) tile.append_attribute(key) = valueText(j[key]).c_str();
  appendProperties(tile, j);
  if (j.contains("objectgroup") && j["objectgroup"].is_object()) {
    const Json& g = j["objectgroup"];
    pugi::xml_node group = tile.append_child("objectgroup");
    if (g.contains("draworder")) group.append_attribute("draworder") = valueText(g["draworder"]).c_str();
    if (g.contains("objects") && g["objects"].is_array())
      for (const Json& o : g["objects"])
        if (o.is_object()) appendObject(group, o);
  }
  return tile;
}

}  // namespace vorlane::formats::tiled
