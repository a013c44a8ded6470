// What the demo site knows and how it answers the client's service requests: members and their
// balances, the published tasks and notices, each member's personal events, sessions of signed-in
// browsers. Every call first publishes the timeline events that have fallen due, so the replies
// always reflect the site's clock. Safe to call from the server's worker threads.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "site/Members.h"
#include "site/Timeline.h"

namespace site {

struct PublishedTask {
  std::string maxid, missionid, title, content, allfen, price, time;
};

struct PublishedNotice {
  std::string id, title, msg, url, time;  // url empty: the site's own news page of the notice
};

// One personal event of a member, as the member's pages list it.
struct PersonalRecord {
  EventKind kind = EventKind::Complaint;
  std::string id, title, text, amount, time;
};

struct MemberState {
  Member member;
  std::map<EventKind, long long> counters;   // complaint to ownreply: how many so far
  long long pendingReviews = 0;              // agent tasks waiting for this member's review
  std::string messageId, messageText;        // newest system message
  std::string paidId, paidTitle, paidPrice;  // newest task that passed review and was paid
  std::vector<PersonalRecord> records;       // oldest first
  std::vector<std::string> claimed;          // maxid of each task the member took
  long long checkInDay = -1;                 // yyyymmdd of the last check-in
  long long checkIns = 0;
};

// The three values of the signed query that the site can check.
struct Credentials {
  std::string uid, pass, idkey;
};

// The member that credentials sign in, or the reason they do not (a message for the member).
struct Verdict {
  std::string memberId;
  std::string error;
};

enum class ClaimResult { Claimed, AlreadyClaimed, NoSuchTask };

// Throws SiteDataError when a personal event names a member that does not exist.
void checkMemberReference(const std::vector<Member>& members, const Event& event);

class SiteState {
 public:
  using Clock = std::function<double()>;  // seconds since the site started

  SiteState(std::vector<Member> members, std::vector<Event> timeline, std::string clientKey,
            Clock clock);

  Verdict verify(const Credentials& credentials);

  // Gateway replies, as UTF-8 texts; `siteRoot` is the site's own address ending in "/".
  std::string loginReply(const Credentials& credentials, const std::string& siteRoot);
  std::string checkInReply(const Credentials& credentials);
  std::string pollReply(const Credentials& credentials, const std::string& siteRoot);

  // Publishes at once; returns the values that the poll now reports for it ("maxid=100231 ...").
  std::string publish(const Event& event);

  std::string openSession(const std::string& memberId);
  std::string sessionMember(const std::string& token);  // empty for an unknown token
  void closeSession(const std::string& token);

  ClaimResult claim(const std::string& memberId, const std::string& maxid);

  // Copies for the pages.
  std::vector<PublishedTask> tasks();  // newest first
  std::optional<PublishedTask> task(const std::string& maxid);
  std::optional<PublishedNotice> notice(const std::string& id);
  std::optional<MemberState> member(const std::string& id);
  std::vector<MemberState> members();

 private:
  void publishDue();
  std::string apply(const Event& event);
  std::string applyPersonal(MemberState& state, const Event& event);
  MemberState* findLocked(const std::string& accountOrId);
  const PublishedTask* findTaskLocked(const std::string& maxid) const;
  Verdict verifyLocked(const Credentials& credentials);
  std::string nowText() const;
  long long today() const;

  std::mutex mutex_;
  std::vector<MemberState> members_;
  std::vector<Event> timeline_;
  size_t nextEvent_ = 0;
  std::string clientKey_;
  Clock clock_;
  long long startWallSeconds_;
  std::vector<PublishedTask> tasks_;  // oldest first
  std::vector<PublishedNotice> notices_;
  std::map<std::string, std::string> sessions_;  // token -> member id
  long long lastMaxId_ = 100230;
  long long lastMissionId_ = 5000;
  long long lastNoticeId_ = 1000;
  long long lastMessageId_ = 7000;
  long long lastPaidId_ = 90000;
};

}  // namespace site
