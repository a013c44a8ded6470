/*
 * Holds the demo site's state behind one mutex and turns it into the gateway's tagged replies.
 * Every public method locks the mutex, and all except the session calls first run publishDue,
 * which applies each timeline event whose time has come. The *Locked helpers, apply and
 * applyPersonal expect the lock to be held already. Task and notice events append to shared lists
 * under fresh sequential ids. Other events update the named member, or every member when none is
 * named. Replies are "success:" followed by [name]value[/name] tags, or "error:" followed by a
 * message from verifyLocked.
 */
#include "site/SiteState.h"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>

#include "site/Text.h"

namespace site {

namespace {

// These messages follow "error:" in the replies. The check-in reward of 10 cents is shown by
// formatCents as "0.10".
const char kBadKey[] = "客户端校验失败，请到官网下载最新版本的客户端";
const char kNoAccount[] = "账号不存在，请检查后重新输入";
const char kBadPassword[] = "密码错误，请重新输入";
const char kCheckedInToday[] = "您今天已经签到过了，明天再来吧！";
constexpr long long kCheckInRewardCents = 10;

// The poll field that counts each kind of personal counter event.
const std::map<EventKind, std::string>& counterFields() {
  // std::map orders its keys by EventKind value, so pollReply emits these tags in that order,
  // whatever the order written here.
  static const std::map<EventKind, std::string> fields = {
      {EventKind::Complaint, "newts"},        {EventKind::Returned, "newrwback"},
      {EventKind::Explanation, "newexplain"}, {EventKind::Prize, "newprize"},
      {EventKind::Withdrawal, "newtx"},       {EventKind::Reply, "newpf"},
      {EventKind::OwnReply, "newpfsj"},
  };
  return fields;
}

// tag("id", "7") gives "[id]7[/id]". The value is inserted as it is.
std::string tag(const std::string& name, const std::string& value) {
  return "[" + name + "]" + value + "[/" + name + "]";
}

// Produces 16 bytes from OpenSSL as 32 lowercase hex characters. It throws when the generator
// fails, and openSession passes that exception on.
std::string randomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0x0F];
  }
  return token;
}

// A member can be named by account or by id, so both are compared.
bool namesMember(const Member& member, const std::string& accountOrId) {
  return member.account == accountOrId || member.id == accountOrId;
}

SiteDataError noSuchMember(const std::string& name) {
  return SiteDataError("no member \"" + name + "\"");
}

}  // namespace

void checkMemberReference(const std::vector<Member>& members, const Event& event) {
  std::string name = event.field("member");
  // An empty "member" field addresses every member, so there is nothing to check.
  if (name.empty()) return;
  bool known = std::any_of(members.begin(), members.end(),
                           [&](const Member& m) { return namesMember(m, name); });
  if (!known) throw noSuchMember(name);
}

// startWallSeconds_ is the wall time at construction. nowText and today add clock_() to it to turn
// site seconds into local time.
SiteState::SiteState(std::vector<Member> members, std::vector<Event> timeline,
                     std::string clientKey, Clock clock)
    : timeline_(std::move(timeline)),
      clientKey_(std::move(clientKey)),
      clock_(std::move(clock)),
      startWallSeconds_(static_cast<long long>(std::time(nullptr))) {
  for (Member& m : members) {
    MemberState state;
    state.member = std::move(m);
    members_.push_back(std::move(state));
  }
}

Verdict SiteState::verify(const Credentials& credentials) {
  std::lock_guard lock(mutex_);
  publishDue();
  return verifyLocked(credentials);
}

std::string SiteState::loginReply(const Credentials& credentials, const std::string& siteRoot) {
  std::lock_guard lock(mutex_);
  publishDue();
  Verdict verdict = verifyLocked(credentials);
  if (!verdict.error.empty()) return "error:" + verdict.error;
  // verifyLocked returns a memberId only after finding that member, and the lock is still held, so
  // the pointer is not null.
  const MemberState& state = *findLocked(verdict.memberId);
  const Member& m = state.member;
  // For example: "success:[nickname]…[/nickname][money]12.50[/money]…[fbq]2[/fbq]".
  return "success:" + tag("nickname", m.nickname) + tag("money", formatCents(m.moneyCents)) +
         tag("dengji", std::to_string(m.level)) + tag("id", m.id) +
         tag("txurl", siteRoot + "images/avatar/" + m.id + ".gif") +
         tag("fbq", std::to_string(m.grade));
}

std::string SiteState::checkInReply(const Credentials& credentials) {
  std::lock_guard lock(mutex_);
  publishDue();
  Verdict verdict = verifyLocked(credentials);
  if (!verdict.error.empty()) return "error:" + verdict.error;
  MemberState& state = *findLocked(verdict.memberId);
  // checkInDay starts at -1, so the first check-in always passes. A second one on the same local
  // day gets an error and no reward.
  if (state.checkInDay == today()) return std::string("error:") + kCheckedInToday;
  state.checkInDay = today();
  ++state.checkIns;
  state.member.moneyCents += kCheckInRewardCents;
  // checkIns is read after the increment, so the first check-in reports 1.
  return "success:签到成功！奖励" + formatCents(kCheckInRewardCents) +
         "元已存入您的账户，这是您第" + std::to_string(state.checkIns) + "次签到。";
}

std::string SiteState::pollReply(const Credentials& credentials, const std::string& siteRoot) {
  std::lock_guard lock(mutex_);
  publishDue();
  Verdict verdict = verifyLocked(credentials);
  if (!verdict.error.empty()) return "error:" + verdict.error;
  const MemberState& s = *findLocked(verdict.memberId);
  std::string reply = "success:";
  // With no task published yet, an empty PublishedTask still yields every tag, only with empty
  // values, so the reply always has the same tags.
  PublishedTask task = tasks_.empty() ? PublishedTask{} : tasks_.back();
  reply += tag("maxid", task.maxid) + tag("title", task.title) + tag("content", task.content) +
           tag("allfen", task.allfen) + tag("price", task.price) + tag("missionid", task.missionid);
  PublishedNotice notice = notices_.empty() ? PublishedNotice{} : notices_.back();
  std::string noticeUrl = notice.url;
  // A notice without its own url points at the site's news page. With lastNoticeId_ starting at
  // 1000, the first notice gives siteRoot + "news/1001.html".
  if (!notice.id.empty() && noticeUrl.empty()) noticeUrl = siteRoot + "news/" + notice.id + ".html";
  reply += tag("noticeid", notice.id) + tag("noticetitle", notice.title) +
           tag("noticemsg", notice.msg) + tag("noticeurl", noticeUrl);
  reply += tag("level", std::to_string(s.member.grade));
  for (const auto& [kind, field] : counterFields()) {
    auto count = s.counters.find(kind);
    // A kind this member has never received reports 0.
    reply += tag(field, std::to_string(count == s.counters.end() ? 0 : count->second));
  }
  reply += tag("newmsgid", s.messageId) + tag("newmsgme", s.messageText) +
           tag("newglrw", std::to_string(s.pendingReviews)) + tag("newtgid", s.paidId) +
           tag("newtgtitle", s.paidTitle) + tag("newtgprice", s.paidPrice);
  return reply;
}

std::string SiteState::publish(const Event& event) {
  std::lock_guard lock(mutex_);
  publishDue();
  return apply(event);
}

std::string SiteState::openSession(const std::string& memberId) {
  // The random token is made before locking, so a generator failure throws without touching the
  // sessions.
  std::string token = randomToken();
  std::lock_guard lock(mutex_);
  sessions_[token] = memberId;
  return token;
}

std::string SiteState::sessionMember(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(token);
  return it == sessions_.end() ? std::string() : it->second;
}

void SiteState::closeSession(const std::string& token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(token);
}

ClaimResult SiteState::claim(const std::string& memberId, const std::string& maxid) {
  std::lock_guard lock(mutex_);
  publishDue();
  MemberState* state = findLocked(memberId);
  // An unknown member is also reported as NoSuchTask.
  if (state == nullptr || findTaskLocked(maxid) == nullptr) return ClaimResult::NoSuchTask;
  // Each member may claim a given maxid only once.
  if (std::find(state->claimed.begin(), state->claimed.end(), maxid) != state->claimed.end()) {
    return ClaimResult::AlreadyClaimed;
  }
  state->claimed.push_back(maxid);
  return ClaimResult::Claimed;
}

std::vector<PublishedTask> SiteState::tasks() {
  std::lock_guard lock(mutex_);
  publishDue();
  // tasks_ is kept oldest first, so copying it in reverse gives newest first.
  return {tasks_.rbegin(), tasks_.rend()};
}

std::optional<PublishedTask> SiteState::task(const std::string& maxid) {
  std::lock_guard lock(mutex_);
  publishDue();
  const PublishedTask* found = findTaskLocked(maxid);
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::optional<PublishedNotice> SiteState::notice(const std::string& id) {
  std::lock_guard lock(mutex_);
  publishDue();
  for (const PublishedNotice& n : notices_) {
    if (n.id == id) return n;
  }
  return std::nullopt;
}

std::optional<MemberState> SiteState::member(const std::string& id) {
  std::lock_guard lock(mutex_);
  publishDue();
  MemberState* state = findLocked(id);
  if (state == nullptr) return std::nullopt;
  return *state;
}

std::vector<MemberState> SiteState::members() {
  std::lock_guard lock(mutex_);
  publishDue();
  return members_;
}

void SiteState::publishDue() {
  // now is read once per call. The loop stops at the first event that is not yet due, so any event
  // behind it waits even when its own time has passed.
  double now = clock_();
  while (nextEvent_ < timeline_.size() && timeline_[nextEvent_].at <= now) {
    // nextEvent_ advances before apply runs, so an event that throws is not tried again on later
    // calls.
    apply(timeline_[nextEvent_++]);
  }
}

std::string SiteState::apply(const Event& event) {
  if (event.kind == EventKind::Task) {
    // The ids are pre-incremented, so the first task gets maxid "100231" and missionid "5001".
    tasks_.push_back({std::to_string(++lastMaxId_), std::to_string(++lastMissionId_),
                      event.field("title"), event.field("content"), event.field("allfen"),
                      event.field("price"), nowText()});
    return "maxid=" + tasks_.back().maxid + " missionid=" + tasks_.back().missionid;
  }
  if (event.kind == EventKind::Notice) {
    notices_.push_back({std::to_string(++lastNoticeId_), event.field("title"), event.field("msg"),
                        event.field("url"), nowText()});
    return "noticeid=" + notices_.back().id;
  }
  std::string name = event.field("member");
  // A named member that does not exist throws SiteDataError before any member is changed.
  if (!name.empty() && findLocked(name) == nullptr) throw noSuchMember(name);
  // One id per event, shared by every member it reaches.
  Event personal = event;
  if (event.kind == EventKind::Message) personal.fields["id"] = std::to_string(++lastMessageId_);
  if (event.kind == EventKind::Paid) personal.fields["id"] = std::to_string(++lastPaidId_);
  std::string summary;
  for (MemberState& state : members_) {
    if (!name.empty() && !namesMember(state.member, name)) continue;
    // The summary has one line per member reached, such as "member=7 newts=3".
    if (!summary.empty()) summary += "\n";
    summary += "member=" + state.member.id + " " + applyPersonal(state, personal);
  }
  return summary;
}

std::string SiteState::applyPersonal(MemberState& state, const Event& event) {
  PersonalRecord record{event.kind,          event.field("id"),    event.field("title"),
                        event.field("text"), event.field("price"), nowText()};
  std::string reported;
  if (auto field = counterFields().find(event.kind); field != counterFields().end()) {
    long long count = ++state.counters[event.kind];
    // For counted kinds, the record's id becomes the member's new count, so a third complaint is
    // recorded with id "3".
    record.id = std::to_string(count);
    reported = field->second + "=" + record.id;
  } else if (event.kind == EventKind::Message) {
    state.messageId = record.id;
    state.messageText = record.text;
    reported = "newmsgid=" + record.id;
  } else if (event.kind == EventKind::Review) {
    long long count = 1;
    // A missing count field means 1. A count that parseCount rejects also leaves 1, because
    // parseCount does not change its output when it fails.
    if (!event.field("count").empty()) parseCount(event.field("count"), count);
    state.pendingReviews += count;
    record.amount = std::to_string(count);
    reported = "newglrw=" + std::to_string(state.pendingReviews);
  } else if (event.kind == EventKind::Paid) {
    state.paidId = record.id;
    state.paidTitle = record.title;
    state.paidPrice = record.amount;
    long long cents = 0;
    // If the price does not parse, cents stays 0 and the balance is unchanged, while the paid
    // fields above are still set.
    parseCents(record.amount, cents);
    state.member.moneyCents += cents;
    reported = "newtgid=" + record.id;
  }
  // Every personal event adds a record, whichever branch handled it.
  state.records.push_back(std::move(record));
  return reported;
}

MemberState* SiteState::findLocked(const std::string& accountOrId) {
  for (MemberState& state : members_) {
    // The first member in list order wins, so an account equal to another member's id finds the
    // earlier of the two.
    if (namesMember(state.member, accountOrId)) return &state;
  }
  return nullptr;
}

const PublishedTask* SiteState::findTaskLocked(const std::string& maxid) const {
  for (const PublishedTask& t : tasks_) {
    if (t.maxid == maxid) return &t;
  }
  return nullptr;
}

Verdict SiteState::verifyLocked(const Credentials& c) {
  // idkey must equal the uppercase MD5 of the client key plus uid, taken in GBK. This is checked
  // before the account lookup, so a wrong key reports kBadKey even for an unknown account.
  if (c.idkey != md5OfGbk(clientKey_ + c.uid)) return {{}, kBadKey};
  const MemberState* state = findLocked(c.uid);
  if (state == nullptr) return {{}, kNoAccount};
  // pass is compared as sent with the stored passwordHash, and nothing is hashed here.
  if (c.pass != state->member.passwordHash) return {{}, kBadPassword};
  return {state->member.id, {}};
}

std::string SiteState::nowText() const {
  // The site clock is cut to whole seconds.
  std::time_t now = static_cast<std::time_t>(startWallSeconds_ + static_cast<long long>(clock_()));
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

long long SiteState::today() const {
  std::time_t now = static_cast<std::time_t>(startWallSeconds_ + static_cast<long long>(clock_()));
  std::tm local{};
  localtime_r(&now, &local);
  // Local year, month and day are packed as yyyymmdd, so two times fall on the same calendar day
  // exactly when the numbers are equal.
  return (local.tm_year + 1900) * 10000LL + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace site
