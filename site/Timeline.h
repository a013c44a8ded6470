// Events that the demo site publishes: new public tasks, site notices and each kind of personal
// event that the client's poller looks for. They come from the timeline file (timed, in seconds
// after the site started) or from the admin request (at once).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace site {

enum class EventKind {
  Task,         // a new public task: maxid, title, content, allfen, price, missionid
  Notice,       // a site notice: noticeid, noticetitle, noticemsg, noticeurl
  Complaint,    // newts
  Returned,     // newrwback
  Explanation,  // newexplain
  Prize,        // newprize
  Withdrawal,   // newtx
  Reply,        // newpf
  OwnReply,     // newpfsj
  Message,      // newmsgid, newmsgme
  Review,       // newglrw
  Paid,         // newtgid, newtgtitle, newtgprice
};

struct Event {
  double at = 0;  // seconds after the site started
  EventKind kind = EventKind::Task;
  std::map<std::string, std::string> fields;

  // The value of a field, or the empty text.
  std::string field(const std::string& name) const;
};

std::string_view eventKindName(EventKind kind);

// True for the events that belong to members rather than to everyone.
bool isPersonal(EventKind kind);

// "KIND name=value | name=value": the kind's fields are checked (required ones present, no
// unknown ones, numbers where numbers belong). Throws SiteDataError.
Event parseEvent(std::string_view kindAndFields);

// "SECONDS KIND fields" per line; the result is ordered by time (equal times keep file order).
// `check`, when given, sees each event and may reject it with a SiteDataError.
std::vector<Event> loadTimeline(const std::filesystem::path& file,
                                const std::function<void(const Event&)>& check = {});

}  // namespace site
