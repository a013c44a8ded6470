/*
 * Builds the HTML pages of the site. Each page builder takes a PageRequest (site state, optional
 * viewer, site root, lower-cased path, parameter lookup) and returns a Page of title, body and
 * optionally a status. routes() pairs lower-cased paths with builders and a member-only flag.
 * findPage picks the builder for a path, and renderDocument wraps a body in the shared frame with
 * the style sheet, navigation bar and viewer line. The small helpers escape plain text. Table
 * cells and card bodies are inserted as markup, so builders escape what they put there.
 */
#include "site/Pages.h"

#include <algorithm>
#include <vector>

#include "site/Text.h"

namespace site {

namespace {

const char kCss[] = R"(
body{margin:0;font:14px/1.6 "Microsoft YaHei","Noto Sans CJK SC",sans-serif;color:#333;background:#f4f6f9}
.top{background:#2f6fb0;color:#fff;padding:8px 14px;display:flex;flex-wrap:wrap;align-items:center;gap:10px}
.top .brand{font-weight:bold;font-size:16px;margin-right:8px}
.top a{color:#fff;text-decoration:none;padding:2px 6px;border-radius:3px}
.top a:hover{background:#245a91}
.top .who{margin-left:auto;font-size:13px}
.main{padding:12px 16px}
h1{font-size:18px;margin:4px 0 12px;color:#245a91}
.card{background:#fff;border:1px solid #dde3ea;border-radius:6px;padding:10px 14px;margin-bottom:12px}
.card h2{font-size:15px;margin:0 0 8px;color:#555}
table{border-collapse:collapse;width:100%;background:#fff}
th,td{border-bottom:1px solid #e6eaef;padding:6px 8px;text-align:left}
th{background:#eef3f8;font-weight:normal;color:#555}
.price{color:#d9622b;font-weight:bold}
.empty{color:#888;padding:10px 0}
.btn{display:inline-block;background:#d9622b;color:#fff;padding:3px 12px;border-radius:3px;text-decoration:none}
.links a{display:inline-block;margin:0 12px 6px 0}
.avatar{width:64px;height:64px;border-radius:32px;vertical-align:middle;margin-right:12px}
.note{color:#888;font-size:12px}
label{display:block;margin:6px 0}
input,textarea{font:inherit;padding:3px 6px;border:1px solid #c8d0da;border-radius:3px}
.foot{color:#999;font-size:12px;text-align:center;padding:10px}
)";

const char kTasks[] = "/V4.0/";

std::string esc(const std::string& text) {
  return htmlEscape(text);
}

std::string link(const std::string& href, const std::string& text) {
  return "<a href=\"" + esc(href) + "\">" + esc(text) + "</a>";
}

// The title is escaped, but html goes in unchanged; callers pass markup built with the other
// helpers.
std::string card(const std::string& title, const std::string& html) {
  return "<div class=\"card\"><h2>" + esc(title) + "</h2>" + html + "</div>";
}

// Headings are escaped, but each cell is taken as markup, so callers escape plain text themselves
// (see records and hall). With no rows, only the empty message is shown and there is no table
// head.
std::string table(const std::vector<std::string>& headings,
                  const std::vector<std::vector<std::string>>& rows, const std::string& empty) {
  if (rows.empty()) return "<div class=\"empty\">" + esc(empty) + "</div>";
  std::string html = "<table><tr>";
  for (const std::string& h : headings) html += "<th>" + esc(h) + "</th>";
  html += "</tr>";
  for (const auto& row : rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += "<td>" + cell + "</td>";
    html += "</tr>";
  }
  return html + "</table>";
}

// The amount is text already formatted by the caller, e.g. formatCents output; only the unit is
// appended.
std::string money(const std::string& amount) {
  return "<span class=\"price\">" + esc(amount) + "元</span>";
}

std::string avatarUrl(const PageRequest& req, const Member& member) {
  // siteRoot already ends with '/', so the path is joined without one. After lower-casing it has
  // the "/images/avatar/<id>.gif" form that the avatar handler answers.
  return req.siteRoot + "images/avatar/" + member.id + ".gif";
}

// A form the demo site shows but does not keep: its button says so.
std::string demoForm(const std::vector<std::pair<std::string, std::string>>& fields) {
  // onsubmit returning false keeps the browser from ever sending the form, and the button is
  // disabled as well.
  std::string html = "<form onsubmit=\"return false\">";
  for (const auto& [label, input] : fields) {
    html += "<label>" + esc(label) + " " + input + "</label>";
  }
  return html +
         "<button disabled>提交</button> <span "
         "class=\"note\">演示站点不保存这里的修改。</span></form>";
}

std::string input(const std::string& name, const std::string& value = "",
                  const std::string& type = "text") {
  // Only the value is escaped; name and type are inserted as given, and callers pass literals for
  // them.
  return "<input type=\"" + type + "\" name=\"" + name + "\" value=\"" + esc(value) + "\">";
}

// Labels the kinds that records and the pages show. Reply and OwnReply read the same; any other
// kind gets an empty label.
std::string kindLabel(EventKind kind) {
  switch (kind) {
    case EventKind::Complaint:
      return "投诉";
    case EventKind::Returned:
      return "任务被退回";
    case EventKind::Explanation:
      return "会员解释";
    case EventKind::Prize:
      return "奖励";
    case EventKind::Withdrawal:
      return "提现已处理";
    case EventKind::Reply:
      return "管理员回复";
    case EventKind::OwnReply:
      return "管理员回复";
    case EventKind::Message:
      return "系统消息";
    case EventKind::Review:
      return "代理任务待审核";
    case EventKind::Paid:
      return "审核通过并结算";
    default:
      return "";
  }
}

// The viewer's personal events of the given kinds, newest first.
std::string records(const MemberState& member, std::vector<EventKind> kinds,
                    const std::string& empty) {
  std::vector<std::vector<std::string>> rows;
  for (auto it = member.records.rbegin(); it != member.records.rend(); ++it) {
    if (std::find(kinds.begin(), kinds.end(), it->kind) == kinds.end()) continue;
    // Prefers the title, then the text, then the kind's label, so the content column is never
    // blank for a labelled kind.
    std::string what = !it->title.empty() ? it->title : it->text;
    if (what.empty()) what = kindLabel(it->kind);
    // Every cell is escaped here because table inserts cells unchanged.
    rows.push_back({esc(it->time), esc(kindLabel(it->kind)), esc(what),
                    it->amount.empty() ? "" : esc(it->amount)});
  }
  return table({"时间", "类别", "内容", "数额"}, rows, empty);
}

const MemberState& viewer(const PageRequest& req) {
  // Dereferences without a check. It is called only from builders routed as member-only, which
  // handlePage never reaches without a viewer, or after drawMission has tested req.viewer.
  return *req.viewer;
}

Page hall(const PageRequest& req) {
  std::vector<std::vector<std::string>> rows;
  for (const PublishedTask& t : req.state.tasks()) {
    // The same address serves as the detail link and, with "&act=draw" appended, as the claim
    // button that drawMission handles.
    std::string detail =
        std::string(kTasks) + "User_DrawMission2.asp?missionid=" + t.missionid + "&id=" + t.maxid;
    rows.push_back({esc(t.maxid), link(detail, t.title), esc(t.allfen), money(t.price), esc(t.time),
                    "<a class=\"btn\" href=\"" + esc(detail + "&act=draw") + "\">领取</a>"});
  }
  return {"任务大厅", card("最新任务", table({"编号", "任务", "需要人数", "单价", "发布时间", ""},
                                             rows, "暂时没有新任务，请稍后再来。"))};
}

Page drawMission(const PageRequest& req) {
  std::optional<PublishedTask> task = req.state.task(req.param("id"));
  // The task is found by its id (maxid). missionid is compared only when present, so a link
  // carrying just id still works, while a mismatched missionid is answered as a missing task.
  if (!task || (!req.param("missionid").empty() && req.param("missionid") != task->missionid)) {
    return {"任务详情",
            card("任务不存在", "<div class=\"empty\">该任务不存在或已下架。</div>" +
                                   link(std::string(kTasks) + "Hall.asp", "返回任务大厅"))};
  }
  std::string outcome;
  // Claiming happens on a plain GET. Opening the same link again asks the state again and so
  // reports AlreadyClaimed.
  if (req.param("act") == "draw") {
    if (!req.viewer) {
      outcome = "请先登录再领取任务。<a href=\"qlm://login/\">登录</a>";
    } else {
      switch (req.state.claim(viewer(req).member.id, task->maxid)) {
        case ClaimResult::Claimed:
          outcome = "领取成功！请在“我的任务”中完成它。";
          break;
        case ClaimResult::AlreadyClaimed:
          outcome = "您已经领取过这个任务了。";
          break;
        case ClaimResult::NoSuchTask:
          outcome = "该任务不存在或已下架。";
          break;
      }
    }
    // Not escaped, because the not-signed-in outcome carries a link.
    outcome = "<p class=\"price\">" + outcome + "</p>";
  }
  std::string self = std::string(kTasks) + "User_DrawMission2.asp?missionid=" + task->missionid +
                     "&id=" + task->maxid;
  return {"任务详情",
          card(task->title,
               outcome + "<p>" + esc(task->content) + "</p><p>需要人数：" + esc(task->allfen) +
                   "　单价：" + money(task->price) + "　发布时间：" + esc(task->time) +
                   "</p><a class=\"btn\" href=\"" + esc(self + "&act=draw") + "\">领取任务</a> " +
                   link(std::string(kTasks) + "User_MyMissionList.asp?status=1", "我的任务"))};
}

Page userCenter(const PageRequest& req) {
  const Member& m = viewer(req).member;
  std::string profile = "<img class=\"avatar\" src=\"" + esc(avatarUrl(req, m)) + "\">" + "<b>" +
                        esc(m.nickname) + "</b>（ID " + esc(m.id) + "）　余额 " +
                        money(formatCents(m.moneyCents)) + "　等级 " + std::to_string(m.level) +
                        "　<a href=\"qlm://changetouxiang/\">更换头像</a>";
  std::string shortcuts =
      "<div class=\"links\"><a href=\"qlm://allmission/\">任务大厅</a>"
      "<a href=\"qlm://mymission_needfinish/\">待完成的任务</a>"
      "<a href=\"qlm://mymission_back/\">被退回的任务</a>"
      "<a href=\"qlm://User_touxiang/\">头像设置</a>"
      "<a href=\"qlm://refresh_index/\">刷新客户端信息</a></div>";
  // Lists every kind that kindLabel names, so all of the viewer's labelled records show here.
  return {"用户中心", card("我的资料", profile) + card("快捷入口", shortcuts) +
                          card("最近动态", records(viewer(req),
                                                   {EventKind::Complaint, EventKind::Returned,
                                                    EventKind::Explanation, EventKind::Prize,
                                                    EventKind::Withdrawal, EventKind::Reply,
                                                    EventKind::OwnReply, EventKind::Message,
                                                    EventKind::Review, EventKind::Paid},
                                                   "暂无动态。"))};
}

Page account(const PageRequest& req) {
  const MemberState& s = viewer(req);
  std::string summary = "<p>账户余额：" + money(formatCents(s.member.moneyCents)) + "　等级：" +
                        std::to_string(s.member.level) + "　签到次数：" +
                        std::to_string(s.checkIns) + "</p>";
  std::string links = "<div class=\"links\">" +
                      link(std::string(kTasks) + "User_TixianList.asp", "提现记录") +
                      link(std::string(kTasks) + "User_ChongzhiList.asp", "充值记录") +
                      link(std::string(kTasks) + "User_PrizeList.asp", "奖励记录") +
                      link(std::string(kTasks) + "User_EditUser.asp", "修改资料") +
                      link(std::string(kTasks) + "User_Editpass.asp", "修改密码") +
                      link(std::string(kTasks) + "User_AddMobile.asp", "绑定手机") +
                      "<a href=\"qlm://refresh_index/\">刷新客户端余额</a></div>";
  return {"我的账户",
          card("账户概况", summary + links) +
              card("收入明细", records(s, {EventKind::Paid, EventKind::Prize}, "暂无收入记录。"))};
}

Page myMissions(const PageRequest& req) {
  const MemberState& s = viewer(req);
  std::string status = req.param("status");
  std::string tabs = "<div class=\"links\">" +
                     link(std::string(kTasks) + "User_MyMissionList.asp?status=1", "进行中") +
                     link(std::string(kTasks) + "User_MyMissionList.asp?status=4", "已通过") +
                     link(std::string(kTasks) + "User_MyMissionList.asp?status=5", "被退回") +
                     "</div>";
  // Only "4" and "5" pick a record list; any other status, or none, shows the claimed tasks.
  if (status == "4") {
    return {"我的任务",
            tabs + card("审核通过并已结算", records(s, {EventKind::Paid}, "暂无已通过的任务。"))};
  }
  if (status == "5") {
    return {"我的任务", tabs + card("被退回、需重新完成",
                                    records(s, {EventKind::Returned}, "暂无被退回的任务。"))};
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& maxid : s.claimed) {
    // A claimed id whose task the state no longer has is left out without a row.
    if (auto t = req.state.task(maxid)) {
      rows.push_back({esc(t->maxid), esc(t->title), money(t->price), "进行中"});
    }
  }
  return {"我的任务", tabs + card("进行中", table({"编号", "任务", "单价", "状态"}, rows,
                                                  "还没有领取任务，去任务大厅看看吧。"))};
}

Page photo(const PageRequest& req) {
  const Member& m = viewer(req).member;
  return {"头像设置",
          card("当前头像", "<img class=\"avatar\" src=\"" + esc(avatarUrl(req, m)) + "\">") +
              card("上传新头像", demoForm({{"图片文件", input("photo", "", "file")}}))};
}

Page editUser(const PageRequest& req) {
  const Member& m = viewer(req).member;
  return {"修改资料", card("基本资料", demoForm({{"账号", esc(m.account)},
                                                 {"昵称", input("nickname", m.nickname)},
                                                 {"QQ", input("qq")}}))};
}

Page editPass(const PageRequest&) {
  return {"修改密码",
          card("修改登录密码", demoForm({{"原密码", input("oldpass", "", "password")},
                                         {"新密码", input("newpass", "", "password")},
                                         {"确认新密码", input("newpass2", "", "password")}}))};
}

Page addMobile(const PageRequest&) {
  return {"绑定手机", card("绑定手机号码",
                           demoForm({{"手机号码", input("mobile")}, {"验证码", input("code")}}))};
}

Page addAdvice(const PageRequest&) {
  return {
      "使用反馈",
      card("告诉我们您的想法",
           demoForm({{"标题", input("title")},
                     {"内容", "<textarea name=\"content\" rows=\"5\" cols=\"40\"></textarea>"}}))};
}

Page withdrawals(const PageRequest& req) {
  return {"提现记录",
          card("提现记录", records(viewer(req), {EventKind::Withdrawal}, "暂无提现记录。"))};
}

Page topUps(const PageRequest&) {
  return {"充值记录", card("充值记录", "<div class=\"empty\">暂无充值记录。</div>")};
}

Page prizes(const PageRequest& req) {
  return {"奖励记录", card("奖励记录", records(viewer(req), {EventKind::Prize}, "暂无奖励记录。"))};
}

Page messages(const PageRequest& req) {
  return {"站内消息",
          card("系统消息", records(viewer(req), {EventKind::Message}, "暂无系统消息。"))};
}

Page adviceAboutMe(const PageRequest& req) {
  return {"我的投诉与回复",
          card("与我有关", records(viewer(req), {EventKind::Complaint, EventKind::OwnReply},
                                   "暂无投诉或回复。"))};
}

Page advice(const PageRequest& req) {
  return {"反馈与解释",
          card("会员解释与管理员回复",
               records(viewer(req), {EventKind::Explanation, EventKind::Reply}, "暂无记录。"))};
}

Page agentMissions(const PageRequest& req) {
  const MemberState& s = viewer(req);
  // The agent pages need a grade above 8, so a grade of exactly 8 still gets the notice.
  if (s.member.grade <= 8) {
    return {"代理任务",
            card("代理任务", "<div class=\"empty\">等级高于8的会员才能成为代理。</div>")};
  }
  return {"代理任务", card("我的代理任务",
                           "<p>待审核：" + std::to_string(s.pendingReviews) + " 个　" +
                               link("/V2.0/Saler_MissionList_needCheck.asp", "去审核") + "</p>")};
}

Page reviewQueue(const PageRequest& req) {
  const MemberState& s = viewer(req);
  return {"待审核的代理任务", card("共 " + std::to_string(s.pendingReviews) + " 个任务等待您审核",
                                   records(s, {EventKind::Review}, "暂无需要审核的任务。"))};
}

// Today's ranking by the pay credited for approved tasks.
Page topIncome(const PageRequest& req) {
  // Holds pointers into the local members vector, which stays unchanged and outlives ranking.
  std::vector<std::pair<long long, const Member*>> ranking;
  std::vector<MemberState> members = req.state.members();
  for (const MemberState& s : members) {
    long long cents = 0;
    for (const PersonalRecord& r : s.records) {
      long long amount = 0;
      // Only Paid records count, and an amount that parseCents rejects is skipped. For example,
      // amounts "1.50" and "2.00" give 350 cents, assuming parseCents reads them as cents.
      if (r.kind == EventKind::Paid && parseCents(r.amount, amount)) cents += amount;
    }
    ranking.emplace_back(cents, &s.member);
  }
  // Highest first. stable_sort keeps members with equal income in the order members() gave, and
  // members with nothing are still listed.
  std::stable_sort(ranking.begin(), ranking.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::vector<std::string>> rows;
  // Ranks are positions, so tied members get different numbers.
  for (size_t i = 0; i < ranking.size(); ++i) {
    rows.push_back({std::to_string(i + 1), esc(ranking[i].second->nickname),
                    money(formatCents(ranking[i].first))});
  }
  return {"今日收入榜", card("今日收入排行", table({"名次", "会员", "收入"}, rows, "暂无数据。"))};
}

Page home(const PageRequest&) {
  return {"首页",
          card("欢迎来到 Quillmere",
               "<p>在任务大厅领取小任务，完成后获得报酬，随时提现。</p><div class=\"links\">" +
                   link(std::string(kTasks) + "Hall.asp", "任务大厅") +
                   link("/news/140.html", "了解我们") + link("/reg.asp", "免费注册") +
                   link("/getpassword.asp", "找回密码") + "</div>")};
}

bool isNewsPath(std::string_view path) {
  constexpr std::string_view prefix = "/news/", suffix = ".html";
  // The size test demands at least one character between prefix and suffix, so "/news/.html"
  // fails. "/news/140.html" passes, while "/news/14a.html" fails on the digit test below.
  if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) ||
      !path.ends_with(suffix)) {
    return false;
  }
  std::string_view id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Page news(const PageRequest& req) {
  if (!isNewsPath(req.path)) return notFoundPage();
  // Safe to cut at the first '.' because isNewsPath allowed only digits before ".html".
  std::string id = req.path.substr(std::string_view("/news/").size());
  id = id.substr(0, id.find('.'));
  // This one id is answered with a fixed page; every other id must name a notice the state has
  // published, else the page is not found.
  if (id == "140") {
    return {
        "了解我们",
        card("关于 Quillmere",
             "<p>Quillmere 是一个众包任务平台：商家发布问卷、体验、推广等小任务，会员领取并完成，"
             "审核通过后报酬立即到账。</p><p>下载客户端，新任务第一时间通知您。</p>")};
  }
  std::optional<PublishedNotice> notice = req.state.notice(id);
  if (!notice) return notFoundPage();
  return {"网站公告", card(notice->title, "<p>" + esc(notice->msg) + "</p><p class=\"note\">" +
                                              esc(notice->time) + "</p>")};
}

Page registration(const PageRequest&) {
  return {"免费注册",
          card("注册新会员", demoForm({{"邮箱", input("email")},
                                       {"昵称", input("nickname")},
                                       {"密码", input("password", "", "password")}}) +
                                 "<p class=\"note\">演示站点的会员写在站点的会员数据文件里。</p>")};
}

Page passwordRecovery(const PageRequest&) {
  return {"找回密码", card("找回密码", demoForm({{"注册邮箱", input("email")}}) +
                                           "<p class=\"note\">演示站点不发送邮件。</p>")};
}

const std::vector<PageRoute>& routes() {
  // Paths are lower case because handleGet lowers the request path before routing. The first match
  // wins, and an entry ending in '/' also matches without that slash. The flag marks pages that
  // need a viewer.
  static const std::vector<PageRoute> table = {
      {"/", false, home},
      {"/index.asp", false, home},
      {"/news/", false, news},
      {"/reg.asp", false, registration},
      {"/getpassword.asp", false, passwordRecovery},
      {"/v4.0/hall.asp", false, hall},
      {"/v4.0/allmission/", false, hall},
      {"/v4.0/user_drawmission2.asp", false, drawMission},
      {"/v4.0/top_userincometoday.asp", false, topIncome},
      {"/v4.0/user/", true, userCenter},
      {"/v4.0/user_account.asp", true, account},
      {"/v4.0/user_mymissionlist.asp", true, myMissions},
      {"/v4.0/mission/user_mymissionlist.asp", true, myMissions},
      {"/v4.0/user_photo.asp", true, photo},
      {"/v4.0/user_touxiang/", true, photo},
      {"/v4.0/user_edituser.asp", true, editUser},
      {"/v4.0/user_editpass.asp", true, editPass},
      {"/v4.0/user_addmobile.asp", true, addMobile},
      {"/v4.0/user_addadvice.asp", true, addAdvice},
      {"/v4.0/user_tixianlist.asp", true, withdrawals},
      {"/v4.0/user_chongzhilist.asp", true, topUps},
      {"/v4.0/user_prizelist.asp", true, prizes},
      {"/v4.0/user_msg.asp", true, messages},
      {"/v4.0/user_advicelist_me.asp", true, adviceAboutMe},
      {"/v4.0/user_advicelist.asp", true, advice},
      {"/v4.0/agent_missionlist.asp", true, agentMissions},
      {"/v2.0/saler_missionlist_needcheck.asp", true, reviewQueue},
  };
  return table;
}

}  // namespace

const PageRoute* findPage(std::string_view lowerPath) {
  // Every news address shares the single "/news/" entry; news() then reads the id from req.path
  // itself.
  if (isNewsPath(lowerPath)) lowerPath = "/news/";
  for (const PageRoute& route : routes()) {
    std::string_view path = route.path;
    // For example, "/v4.0/user" matches "/v4.0/user/". The size test keeps "/" from matching an
    // empty path.
    bool bare =
        path.size() > 1 && path.ends_with('/') && lowerPath == path.substr(0, path.size() - 1);
    if (lowerPath == path || bare) return &route;
  }
  return nullptr;
}

std::string renderDocument(const Page& page, const std::optional<MemberState>& viewer) {
  // The nickname and id come from member data and are escaped like any text.
  std::string who =
      viewer ? "当前会员：" + esc(viewer->member.nickname) + "（" + esc(viewer->member.id) + "）"
             : std::string("未登录");
  // The navigation links use mixed case and extra parameters (missionorder, status) that the
  // target builders do not read; they still resolve because routing lowers the path first.
  return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=gbk\"><title>" +
         esc(page.title) + " - Quillmere</title><style>" + kCss +
         "</style></head><body><div class=\"top\"><span class=\"brand\">Quillmere</span>" +
         link("/", "首页") + link(std::string(kTasks) + "Hall.asp?missionorder=time", "任务大厅") +
         link(std::string(kTasks) + "User_MyMissionList.asp?status=1", "我的任务") +
         link(std::string(kTasks) + "User_Account.asp?status=1", "我的账户") +
         link(std::string(kTasks) + "User_msg.asp", "站内消息") +
         link(std::string(kTasks) + "Top_UserInComeToday.asp", "收入榜") +
         link(std::string(kTasks) + "User_addAdvice.asp", "使用反馈") + "<span class=\"who\">" +
         who + "</span></div><div class=\"main\"><h1>" + esc(page.title) + "</h1>" + page.body +
         "</div><div class=\"foot\">Quillmere 演示站点 · "
         "页面中的数据均为演示数据</div></body></html>\n";
}

Page loginNeededPage() {
  return {"请先登录", card("您还没有登录",
                           "<p>请先在客户端左侧输入账号密码登录，再打开这个页面。</p>"
                           "<p>已经填好账号密码？<a href=\"qlm://login/\">点这里登录</a></p>")};
}

Page notFoundPage() {
  // The only page here with its own status, so a missing page answers 404.
  return {
      "页面不存在",
      card("页面不存在", "<div class=\"empty\">您访问的页面不存在。</div>" + link("/", "返回首页")),
      404};
}

Page signedInPage(const MemberState& member) {
  // The nickname goes into the card title, which card escapes.
  return {"登录成功", card("欢迎回来，" + member.member.nickname,
                           "<p>账户余额：" + money(formatCents(member.member.moneyCents)) +
                               "</p>"
                               "<div class=\"links\"><a href=\"qlm://allmission/\">去任务大厅</a>"
                               "<a href=\"qlm://mymission_needfinish/\">待完成的任务</a>"
                               "<a href=\"qlm://user/\">用户中心</a></div>")};
}

Page signInFailedPage(const std::string& reason) {
  // The reason is escaped like any other text.
  return {"登录失败", card("登录失败", "<p>" + esc(reason) +
                                           "</p>"
                                           "<p><a href=\"qlm://login/\">重新登录</a></p>")};
}

Page loggedOutPage() {
  return {"已退出", card("您已安全退出", "<p>欢迎再来。</p>" + link("/", "返回首页"))};
}

}  // namespace site
