/*
 * Turns the site's event lines into Event values and loads the timed timeline file. A table holds,
 * for each kind, its name and the fields it requires or allows. parseEvent looks a kind up by name
 * and checks every field against that table and checkNumber. loadTimeline reads the leading
 * seconds of each line, hands the rest to parseEvent, runs the caller's check and sorts the events
 * by time. eventKindName reads the same table from kind to name.
 */
#include "site/Timeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "site/Text.h"

namespace site {

namespace {

// One row of the kind table: a field in neither list makes parseEvent throw, and a required field
// must end up non-empty.
struct KindRule {
  EventKind kind;
  std::string_view name;
  std::vector<std::string_view> required;
  std::vector<std::string_view> optional;
};

// Built once on first use. Every EventKind enumerator has exactly one row, so ruleOf always finds
// a match.
const std::vector<KindRule>& kindRules() {
  static const std::vector<KindRule> rules = {
      {EventKind::Task, "task", {"title"}, {"content", "allfen", "price"}},
      {EventKind::Notice, "notice", {"title"}, {"msg", "url"}},
      {EventKind::Complaint, "complaint", {}, {"member", "text"}},
      {EventKind::Returned, "returned", {}, {"member", "text"}},
      {EventKind::Explanation, "explanation", {}, {"member", "text"}},
      {EventKind::Prize, "prize", {}, {"member", "text"}},
      {EventKind::Withdrawal, "withdrawal", {}, {"member", "text"}},
      {EventKind::Reply, "reply", {}, {"member", "text"}},
      {EventKind::OwnReply, "ownreply", {}, {"member", "text"}},
      {EventKind::Message, "message", {"text"}, {"member"}},
      {EventKind::Review, "review", {}, {"member", "count"}},
      {EventKind::Paid, "paid", {"title", "price"}, {"member"}},
  };
  return rules;
}

const KindRule& ruleOf(EventKind kind) {
  return *std::find_if(kindRules().begin(), kindRules().end(),
                       [kind](const KindRule& r) { return r.kind == kind; });
}

bool listed(const std::vector<std::string_view>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void checkNumber(const std::string& name, const std::string& value) {
  long long number = 0;
  if (name == "price" && !parseCents(value, number)) {
    throw SiteDataError("price must be an amount such as 1.50");
  }
  if (name == "allfen" && !parseCount(value, number)) {
    throw SiteDataError("allfen must be a whole number");
  }
  if (name == "count" && (!parseCount(value, number) || number == 0)) {
    throw SiteDataError("count must be a whole number above 0");
  }
}

}  // namespace

std::string Event::field(const std::string& name) const {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

std::string_view eventKindName(EventKind kind) {
  return ruleOf(kind).name;
}

bool isPersonal(EventKind kind) {
  return kind != EventKind::Task && kind != EventKind::Notice;
}

Event parseEvent(std::string_view kindAndFields) {
  std::string text = trim(kindAndFields);
  size_t blank = text.find_first_of(" \t");
  std::string name = text.substr(0, blank);
  auto rule = std::find_if(kindRules().begin(), kindRules().end(),
                           [&](const KindRule& r) { return r.name == name; });
  if (rule == kindRules().end()) throw SiteDataError("unknown event kind \"" + name + "\"");
  Event event;
  event.kind = rule->kind;
  // A line with a bare kind such as "review" leaves the field text empty. Otherwise the text
  // starts with the blank, which the field list's trimming drops.
  std::string_view rest = blank == std::string::npos ? "" : std::string_view(text).substr(blank);
  for (auto& [field, value] : parseFieldList(rest)) {
    if (!listed(rule->required, field) && !listed(rule->optional, field)) {
      throw SiteDataError("a " + name + " event has no field \"" + field + "\"");
    }
    checkNumber(field, value);
    // A field given twice keeps its last value.
    event.fields[field] = value;
  }
  // Checked after all fields are read, so a required field written with an empty value counts as
  // missing: "paid title=Book" throws "a paid event needs price".
  for (std::string_view required : rule->required) {
    if (event.field(std::string(required)).empty()) {
      throw SiteDataError("a " + name + " event needs " + std::string(required));
    }
  }
  return event;
}

std::vector<Event> loadTimeline(const std::filesystem::path& file,
                                const std::function<void(const Event&)>& check) {
  std::vector<Event> events;
  forEachDataLine(file, [&](std::string_view line) {
    size_t blank = line.find_first_of(" \t");
    std::string_view seconds = line.substr(0, blank);
    double at = -1;
    // The first token must be a whole, finite, non-negative number: "1.5 task title=x" gives
    // at=1.5, while "-1", "inf" and "2s" all throw.
    auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), at);
    if (error != std::errc() || end != seconds.data() + seconds.size() || !std::isfinite(at) ||
        at < 0) {
      throw SiteDataError("a line starts with the seconds after start, found \"" +
                          std::string(seconds) + "\"");
    }
    // A line that is only a number passes the number check and fails here.
    if (blank == std::string_view::npos) throw SiteDataError("the event kind is missing");
    Event event = parseEvent(line.substr(blank));
    event.at = at;
    if (check) check(event);
    events.push_back(std::move(event));
  });
  // Sorted only after every line has been read and checked, so the check sees events in file
  // order, not time order.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.at < b.at; });
  return events;
}

}  // namespace site
