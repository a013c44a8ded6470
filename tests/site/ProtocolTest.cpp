// The demo site's protocol, spoken over loopback to the site's server running in this process
// with a clock the test moves: login, check-in, the task window's sign-in and logout, the pages
// the client opens, the poll with each kind of event, the admin request and the request log.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>

#include "SiteTesting.h"
#include "site/DemoSite.h"

namespace {

using sitetest::fromGbk;
using sitetest::md5Upper;
using sitetest::replyField;
using sitetest::toGbk;

// signedQuery derives the idkey from this key. One login case signs with a different key to be
// refused as a wrong client.
const char kKey[] = "TestKey-23chars-abcdefg";
// There are two members with "|"-separated fields, the second with a Chinese account and password
// for the GBK paths. The login reply shows level as dengji and grade as fbq, and the poll's level
// is demo's grade, 5.
const char kMembers[] =
    "account=demo | password=demo123 | id=10001 | nickname=演示会员 | money=88.50 | level=3 | "
    "grade=5\n"
    "account=李华 | password=芝麻开门88 | id=10002 | nickname=李华 | money=100.00 | level=12 | "
    "grade=9\n";
// Only member 10001 has a picture of its own; 10002 falls back to the default one.
const char kMemberGif[] = "GIF89a member 10001";
const char kDefaultGif[] = "GIF89a default";

// The password digest is the upper-case MD5 of the password's GBK bytes. A digest of the UTF-8
// bytes or a lower-case digest is refused.
std::string passHash(const std::string& password) {
  return md5Upper(toGbk(password));
}

std::string demoQuery() {
  return sitetest::signedQuery("demo", passHash("demo123"), kKey);
}

// The site on a free port with its own data folder, request log and a clock the test sets.
class RunningSite {
 public:
  // The clock is held through a shared pointer, so the lambda given to the site keeps its own
  // reference while setClock changes the value. start(0) takes a free port and returns it, and the
  // client is then pointed at that port.
  explicit RunningSite(const std::string& timeline = "")
      : clock_(std::make_shared<std::atomic<double>>(0)) {
    dir_.write("data/members.txt", kMembers);
    dir_.write("data/avatars/10001.gif", kMemberGif);
    dir_.write("data/avatars/default.gif", kDefaultGif);
    site::SiteOptions options;
    options.dataDir = dir_.path() / "data";
    options.timelineFile = dir_.write("timeline.txt", timeline);
    options.requestLogFile = log();
    options.clientKey = kKey;
    // The site reads the time only through this function, so the test alone decides when a
    // timeline event becomes due.
    options.clock = [clock = clock_] { return clock->load(); };
    site_ = std::make_unique<site::DemoSite>(options);
    port_ = site_->start(0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }

  void setClock(double seconds) { clock_->store(seconds); }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::filesystem::path log() const { return dir_.path() / "requests.jsonl"; }

  // Paths are given without their leading slash. A Cookie header is sent only when a cookie is
  // given.
  httplib::Result get(const std::string& path, const std::string& cookie = "") {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return client_->Get(("/" + path).c_str(), headers);
  }

  // The body of a 200 reply, decoded from GBK.
  std::string text(const std::string& path, const std::string& cookie = "") {
    auto res = get(path, cookie);
    // A lost connection yields "<no reply>" so later comparisons fail with readable text. A status
    // other than 200 is reported, but the body is still decoded and returned.
    if (!res) return "<no reply>";
    EXPECT_EQ(res->status, 200) << path;
    return fromGbk(res->body);
  }

  // By default the demo member polls, with the same sjs parameter the login requests carry.
  std::string poll(const std::string& query = demoQuery()) {
    return text("MiniPortal/gateway/CheckRw.asp?" + query + "&sjs=ABCD2345");
  }

  // The admin request publishes an event straight away, without waiting for the clock.
  httplib::Result publish(const std::string& body) {
    return client_->Post("/admin/publish", body, "text/plain");
  }

  // Signs the task window in and returns its session cookie ("QLMSID=...").
  std::string signIn() {
    // Cutting at the first ';' keeps only QLMSID=value and drops attributes such as Path. With no
    // reply or no cookie the result is empty.
    auto res = get("MiniPortal/gateway/rightWindowlogin.asp?v=soft&" + demoQuery());
    std::string cookie = res ? res->get_header_value("Set-Cookie") : "";
    return cookie.substr(0, cookie.find(';'));
  }

 private:
  sitetest::TempDir dir_;
  std::shared_ptr<std::atomic<double>> clock_;
  std::unique_ptr<site::DemoSite> site_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

// Successes are checked only by their success: prefix and the absence of error:, while failures
// must match the whole reply. The member id works as an account, and an empty account is unknown.
// An empty, wrong, UTF-8 or lower-case digest is a wrong password. A correct password signed with
// another client key still fails the client check.
TEST(SiteLogin, RepliesByCase) {
  RunningSite site;
  struct Case {
    const char* label;
    std::string account, pass, idkeyKey;
    std::string expected;  // "success" or the whole error reply
  };
  const Case cases[] = {
      {"account and password", "demo", passHash("demo123"), kKey, "success"},
      {"member id as account", "10001", passHash("demo123"), kKey, "success"},
      {"Chinese account, Chinese password", "李华", passHash("芝麻开门88"), kKey, "success"},
      {"wrong password", "demo", passHash("demo124"), kKey, "error:密码错误，请重新输入"},
      {"empty password", "demo", "", kKey, "error:密码错误，请重新输入"},
      {"password digested as UTF-8", "李华", md5Upper("芝麻开门88"), kKey,
       "error:密码错误，请重新输入"},
      {"lower-case digest", "demo", "62cc2d8b4bf2d8728120d052163a77df", kKey,
       "error:密码错误，请重新输入"},
      {"unknown account", "ghost", passHash("demo123"), kKey, "error:账号不存在，请检查后重新输入"},
      {"empty account", "", passHash("demo123"), kKey, "error:账号不存在，请检查后重新输入"},
      {"idkey of another client key", "demo", passHash("demo123"), "OtherKey-23chars-abcdef",
       "error:客户端校验失败，请到官网下载最新版本的客户端"},
  };
  for (const Case& c : cases) {
    std::string reply =
        site.text("MiniPortal/gateway/checklogin.asp?" +
                  sitetest::signedQuery(c.account, c.pass, c.idkeyKey) + "&sjs=ABCD2345");
    if (c.expected == "success") {
      EXPECT_TRUE(reply.starts_with("success:")) << c.label << ": " << reply;
      EXPECT_EQ(reply.find("error:"), std::string::npos) << c.label;
    } else {
      EXPECT_EQ(reply, c.expected) << c.label;
    }
  }
}

// The fields come from the member data: dengji from level and fbq from grade. txurl is built from
// the id under the site root, even for 10002, who has no picture file.
TEST(SiteLogin, SuccessCarriesTheMembersFields) {
  RunningSite site;
  struct Case {
    std::string account, password;
    std::map<std::string, std::string> fields;
  };
  const Case cases[] = {
      {"demo",
       "demo123",
       {{"nickname", "演示会员"},
        {"money", "88.50"},
        {"dengji", "3"},
        {"id", "10001"},
        {"txurl", site.root() + "images/avatar/10001.gif"},
        {"fbq", "5"}}},
      {"李华",
       "芝麻开门88",
       {{"nickname", "李华"},
        {"money", "100.00"},
        {"dengji", "12"},
        {"id", "10002"},
        {"txurl", site.root() + "images/avatar/10002.gif"},
        {"fbq", "9"}}},
  };
  for (const Case& c : cases) {
    std::string reply = site.text("MiniPortal/gateway/checklogin.asp?" +
                                  sitetest::signedQuery(c.account, passHash(c.password), kKey));
    for (const auto& [name, value] : c.fields) EXPECT_EQ(replyField(reply, name), value) << name;
  }
}

TEST(SiteLogin, RepliesAreGbk) {
  RunningSite site;
  auto res = site.get("MiniPortal/gateway/checklogin.asp?" +
                      sitetest::signedQuery("demo", passHash("wrong"), kKey));
  ASSERT_TRUE(res);
  // The header alone declares the GBK charset; the body carries no such marker.
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=GBK");
  // "error:" then "密码错误" in GBK, two bytes a character.
  EXPECT_TRUE(res->body.starts_with("error:\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3")) << res->body;
}

TEST(SiteLogin, ChineseAccountArrivesAsGbkOrUtf8) {
  RunningSite site;
  // rest follows the layout signedQuery produces, as the request log test shows, so the uid can be
  // written in each form while the idkey stays the digest of the GBK key and account.
  std::string rest = "&pass=" + passHash("芝麻开门88") +
                     "&clientVersion=1025&idkey=" + md5Upper(toGbk(std::string(kKey) + "李华")) +
                     "&color=&gray=&alpha=&skinid=101";
  // Every spelling here, percent-encoded or raw, must lead to member 10002.
  const std::string uids[] = {"%C0%EE%BB%AA", toGbk("李华"), "李华", "%E6%9D%8E%E5%8D%8E"};
  for (const std::string& uid : uids) {
    std::string reply =
        site.text("MiniPortal/gateway/checklogin.asp?rndYzm=K7M2QP&uid=" + uid + rest);
    EXPECT_EQ(replyField(reply, "id"), "10002") << uid << ": " << reply;
  }
}

TEST(SiteLogin, AvatarAddressServesThePicture) {
  RunningSite site;
  std::string reply = site.text("MiniPortal/gateway/checklogin.asp?" + demoQuery());
  std::string txurl = replyField(reply, "txurl");
  ASSERT_TRUE(txurl.starts_with(site.root())) << txurl;
  // txurl is absolute, so the root is cut off before it is requested through get.
  auto res = site.get(txurl.substr(site.root().size()));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/gif");
  EXPECT_EQ(res->body, kMemberGif);
  // A member without a picture of their own gets the default one.
  EXPECT_EQ(site.get("images/avatar/10002.gif")->body, kDefaultGif);
  // A non-numeric id is not found, instead of getting the default picture.
  EXPECT_EQ(site.get("images/avatar/x1.gif")->status, 404);
}

// The clock stays at 0, so the second check-in falls on the same day and is refused. The reward of
// 0.10 makes the 88.50 balance 88.60 at the next login. A wrong password is refused on this route
// too.
TEST(SiteCheckIn, OncePerDayAndTheBalanceGrows) {
  RunningSite site;
  std::string path = "MiniPortal/gateway/Assign.asp?" + demoQuery();
  EXPECT_EQ(site.text(path), "success:签到成功！奖励0.10元已存入您的账户，这是您第1次签到。");
  EXPECT_EQ(site.text(path), "error:您今天已经签到过了，明天再来吧！");
  std::string login = site.text("MiniPortal/gateway/checklogin.asp?" + demoQuery());
  EXPECT_EQ(replyField(login, "money"), "88.60");
  EXPECT_EQ(site.text("MiniPortal/gateway/Assign.asp?" +
                      sitetest::signedQuery("demo", passHash("x"), kKey)),
            "error:密码错误，请重新输入");
}

TEST(SiteSession, SignInCookieIsRecognisedUntilLogout) {
  RunningSite site;
  const std::string account = "V4.0/User_Account.asp?status=1&v=soft";
  EXPECT_NE(site.text(account).find("您还没有登录"), std::string::npos);

  auto res = site.get("MiniPortal/gateway/rightWindowlogin.asp?v=soft&" + demoQuery());
  ASSERT_TRUE(res);
  std::string setCookie = res->get_header_value("Set-Cookie");
  EXPECT_TRUE(setCookie.starts_with("QLMSID=")) << setCookie;
  EXPECT_NE(setCookie.find("Path=/"), std::string::npos) << setCookie;
  EXPECT_NE(fromGbk(res->body).find("欢迎回来，演示会员"), std::string::npos);
  std::string cookie = setCookie.substr(0, setCookie.find(';'));

  // The session cookie is sent after an unrelated cookie, so it must be found among others and not
  // only when it comes first.
  std::string page = site.text(account, "theme=blue; " + cookie);
  EXPECT_NE(page.find("当前会员：演示会员（10001）"), std::string::npos);
  EXPECT_NE(page.find("88.50"), std::string::npos);
  EXPECT_EQ(page.find("您还没有登录"), std::string::npos);
  // The cookie holds for the whole host, the agent pages under /V2.0/ included.
  EXPECT_NE(site.text("V2.0/Saler_MissionList_needCheck.asp", cookie).find("当前会员：演示会员"),
            std::string::npos);

  auto out = site.get("V4.0/gateway/logout.asp?status=5&" + demoQuery(), cookie);
  ASSERT_TRUE(out);
  EXPECT_NE(out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_NE(fromGbk(out->body).find("您已安全退出"), std::string::npos);
  // The old cookie is still sent after logout and is no longer accepted, so logging out ends the
  // session on the site and does not only clear the browser's copy.
  EXPECT_NE(site.text(account, cookie).find("您还没有登录"), std::string::npos);
}

TEST(SiteSession, FailedSignInSetsNoCookieAndSaysWhy) {
  RunningSite site;
  auto res = site.get("MiniPortal/gateway/rightWindowlogin.asp?v=soft&" +
                      sitetest::signedQuery("demo", passHash("wrong"), kKey));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->has_header("Set-Cookie"));
  EXPECT_NE(fromGbk(res->body).find("密码错误，请重新输入"), std::string::npos);
  EXPECT_NE(fromGbk(res->body).find("qlm://login/"), std::string::npos);
}

TEST(SitePages, EveryPageTheClientOpensIsServedInGbk) {
  // The task at time 0 makes mission 5001 with id 100231 exist, so the task detail page in the
  // list can show its title.
  RunningSite site("0 task title=家电问卷 | content=五分钟 | allfen=200 | price=1.50\n");
  std::string cookie = site.signIn();
  ASSERT_FALSE(cookie.empty());
  struct Case {
    const char* path;
    const char* heading;
    bool member;  // a page for a signed-in member
  };
  // The list includes odd spellings the client sends: a repeated fr, V or v, and both
  // MymissionList and MyMissionList.
  const Case cases[] = {
      {"", "首页", false},
      {"news/140.html?fr=client1025", "了解我们", false},
      {"reg.asp?fr=soft&v=1025&fr=client1025", "免费注册", false},
      {"getpassword.asp?fr=soft&v=1025&fr=client1025", "找回密码", false},
      {"V4.0/Hall.asp?missionorder=time&v=soft", "任务大厅", false},
      {"V4.0/Top_UserInComeToday.asp?v=soft", "今日收入榜", false},
      {"V4.0/User_DrawMission2.asp?missionid=5001&id=100231&V=soft", "家电问卷", false},
      {"V4.0/User_Photo.asp?status=1&v=soft", "头像设置", true},
      {"V4.0/User_MymissionList.asp?status=1&v=soft", "我的任务", true},
      {"V4.0/User_MyMissionList.asp?status=1&v=soft", "我的任务", true},
      {"V4.0/User_MyMissionList.asp?status=4&V=soft", "审核通过并已结算", true},
      {"V4.0/User_MyMissionList.asp?status=5&V=soft", "被退回、需重新完成", true},
      {"V4.0/User_Account.asp?status=1&v=soft", "我的账户", true},
      {"V4.0/User_EditUser.asp?v=soft", "修改资料", true},
      {"V4.0/User_TixianList.asp?v=soft", "提现记录", true},
      {"V4.0/User_ChongzhiList.asp?v=soft", "充值记录", true},
      {"V4.0/Agent_missionList.asp?v=soft", "代理任务", true},
      {"V4.0/User_Editpass.asp?v=soft", "修改密码", true},
      {"V4.0/User_AddMobile.asp?v=soft", "绑定手机", true},
      {"V4.0/User_AdviceList_me.asp?v=soft", "我的投诉与回复", true},
      {"V4.0/User_AdviceList_me.asp?status=1&v=soft", "我的投诉与回复", true},
      {"V4.0/User_AdviceList.asp?V=soft", "反馈与解释", true},
      {"V4.0/User_addAdvice.asp?v=soft", "使用反馈", true},
      {"V4.0/User_PrizeList.asp?V=soft", "奖励记录", true},
      {"V4.0/User_msg.asp?V=soft", "站内消息", true},
      {"V2.0/Saler_MissionList_needCheck.asp?V=soft", "待审核的代理任务", true},
  };
  for (const Case& c : cases) {
    auto res = site.get(c.path, cookie);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=GBK") << c.path;
    std::string page = fromGbk(res->body);
    EXPECT_NE(page.find("charset=gbk"), std::string::npos) << c.path;
    EXPECT_NE(page.find(c.heading), std::string::npos) << c.path;
    // With the cookie, every page, including public ones, must show the signed-in member.
    EXPECT_NE(page.find("当前会员：演示会员（10001）"), std::string::npos) << c.path;
    if (c.member) {
      // Without the session the same page asks for a login instead.
      std::string anonymous = site.text(c.path);
      EXPECT_NE(anonymous.find("<h1>请先登录</h1>"), std::string::npos) << c.path;
      EXPECT_EQ(anonymous.find("当前会员"), std::string::npos) << c.path;
    }
  }
}

// These routes find the member from the signed query, with no cookie. A wrong password gives the
// page without a member rather than an error.
TEST(SitePages, PagesOpenedByKeyKnowTheMemberFromTheSignedQuery) {
  RunningSite site;
  const std::string q = demoQuery();
  const std::string wrong = sitetest::signedQuery("demo", passHash("wrong"), kKey);
  const std::string keyed[] = {"V4.0/AllMission/?", "V4.0/User/?",
                               "V4.0/Mission/User_MymissionList.asp?status=5&",
                               "V4.0/User_touxiang/?1=1&"};
  for (const std::string& path : keyed) {
    EXPECT_NE(site.text(path + q).find("当前会员：演示会员"), std::string::npos) << path;
    EXPECT_EQ(site.text(path + wrong).find("当前会员"), std::string::npos) << path;
  }
  // The task hall needs no login: an empty account still gets the page.
  EXPECT_NE(site.text("V4.0/AllMission/?" + sitetest::signedQuery("", "", kKey)).find("任务大厅"),
            std::string::npos);
}

TEST(SitePages, TaskPagesCarryTheClientsCommandLinks) {
  RunningSite site;
  std::string user = site.text("V4.0/User/?" + demoQuery());
  for (const char* link :
       {"qlm://changetouxiang/", "qlm://refresh_index/", "qlm://allmission/",
        "qlm://mymission_needfinish/", "qlm://mymission_back/", "qlm://User_touxiang/"}) {
    EXPECT_NE(user.find(link), std::string::npos) << link;
  }
  EXPECT_NE(site.text("V4.0/User/").find("qlm://login/"), std::string::npos);
  auto signIn = site.get("MiniPortal/gateway/rightWindowlogin.asp?v=soft&" + demoQuery());
  EXPECT_NE(fromGbk(signIn->body).find("qlm://user/"), std::string::npos);
}

TEST(SitePages, PathsMatchWithoutRegardToCase) {
  RunningSite site;
  // Path matching ignores case, and the hall answers even without its trailing slash.
  EXPECT_TRUE(
      site.text("miniportal/GATEWAY/CHECKLOGIN.ASP?" + demoQuery()).starts_with("success:"));
  EXPECT_NE(site.text("v4.0/hall.ASP").find("任务大厅"), std::string::npos);
  EXPECT_NE(site.text("V4.0/allmission").find("任务大厅"), std::string::npos);
}

TEST(SitePages, UnknownAddressesAreNotFound) {
  RunningSite site;
  // These cover a news id that does not exist, a non-numeric news id, a bare news path and an
  // avatar with an empty id.
  for (const char* path : {"V4.0/nothing.asp", "version.txt", "news/999.html", "news/abc.html",
                           "news", "MiniPortal/gateway/other.asp", "images/avatar/.gif"}) {
    auto res = site.get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

TEST(SitePages, MemberTakesATaskFromTheHall) {
  RunningSite site("0 task title=家电问卷 | content=五分钟 | allfen=200 | price=1.50\n");
  std::string cookie = site.signIn();
  // Taking a task needs the session cookie. A second take of the same task is refused, the taken
  // task then shows in the member's task list, and an unknown mission id is reported as missing.
  const std::string draw = "V4.0/User_DrawMission2.asp?missionid=5001&id=100231&act=draw";
  EXPECT_NE(site.text(draw).find("请先登录再领取任务"), std::string::npos);
  EXPECT_NE(site.text(draw, cookie).find("领取成功"), std::string::npos);
  EXPECT_NE(site.text(draw, cookie).find("您已经领取过这个任务了"), std::string::npos);
  EXPECT_NE(site.text("V4.0/User_MyMissionList.asp?status=1", cookie).find("家电问卷"),
            std::string::npos);
  EXPECT_NE(site.text("V4.0/User_DrawMission2.asp?missionid=9&id=100231").find("任务不存在"),
            std::string::npos);
}

// Each kind of event, once its time has come, shows in the poll reply with the fields and
// markers the poller reads; before that the reply holds the values of an idle site.
TEST(SitePoll, EachEventAppearsOnceItIsPublished) {
  // Each case runs its own site with the event at time 10. The clock at 9.9 shows it is not due
  // yet, and at 10 it is due. Before it, text fields are empty and counters are "0". Events naming
  // a member reach only that member, whether named by account or by id. An event with no member,
  // like the last complaint, reaches everyone.
  struct Case {
    std::string event;
    std::map<std::string, std::string> before, after;
    bool everyone;  // also the other member's poll shows it
  };
  const Case cases[] = {
      {"task title=家电问卷 | content=五分钟 | allfen=200 | price=1.50",
       {{"maxid", ""},
        {"title", ""},
        {"content", ""},
        {"allfen", ""},
        {"price", ""},
        {"missionid", ""}},
       {{"maxid", "100231"},
        {"title", "家电问卷"},
        {"content", "五分钟"},
        {"allfen", "200"},
        {"price", "1.50"},
        {"missionid", "5001"}},
       true},
      {"notice title=维护通知 | msg=周六停机",
       {{"noticeid", ""}, {"noticetitle", ""}, {"noticemsg", ""}, {"noticeurl", ""}},
       {{"noticeid", "1001"},
        {"noticetitle", "维护通知"},
        {"noticemsg", "周六停机"},
        {"noticeurl", "{root}news/1001.html"}},
       true},
      {"notice title=外部公告 | url=http://news.example.test/n.html",
       {{"noticeurl", ""}},
       {{"noticeurl", "http://news.example.test/n.html"}},
       true},
      {"complaint member=demo", {{"newts", "0"}}, {{"newts", "1"}}, false},
      {"returned member=demo | text=截图不清晰", {{"newrwback", "0"}}, {{"newrwback", "1"}}, false},
      {"explanation member=10001", {{"newexplain", "0"}}, {{"newexplain", "1"}}, false},
      {"prize member=demo", {{"newprize", "0"}}, {{"newprize", "1"}}, false},
      {"withdrawal member=demo", {{"newtx", "0"}}, {{"newtx", "1"}}, false},
      {"reply member=demo", {{"newpf", "0"}}, {{"newpf", "1"}}, false},
      {"ownreply member=demo", {{"newpfsj", "0"}}, {{"newpfsj", "1"}}, false},
      {"message member=demo | text=实名认证已通过",
       {{"newmsgid", ""}, {"newmsgme", ""}},
       {{"newmsgid", "7001"}, {"newmsgme", "实名认证已通过"}},
       false},
      {"review member=demo | count=2", {{"newglrw", "0"}}, {{"newglrw", "2"}}, false},
      {"paid member=demo | title=家电问卷 | price=1234.5",
       {{"newtgid", ""}, {"newtgtitle", ""}, {"newtgprice", ""}},
       {{"newtgid", "90001"}, {"newtgtitle", "家电问卷"}, {"newtgprice", "1234.5"}},
       false},
      {"complaint", {{"newts", "0"}}, {{"newts", "1"}}, true},
  };
  const std::string other = sitetest::signedQuery("李华", passHash("芝麻开门88"), kKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    RunningSite site("10 " + c.event + "\n");
    site.setClock(9.9);
    std::string reply = site.poll();
    ASSERT_TRUE(reply.starts_with("success:")) << reply;
    for (const auto& [name, value] : c.before) EXPECT_EQ(replyField(reply, name), value) << name;
    EXPECT_EQ(replyField(reply, "level"), "5");

    site.setClock(10);
    reply = site.poll();
    // {root} stands for the site root because the port is chosen only when each site starts, after
    // the cases are built.
    for (auto [name, value] : c.after) {
      // substr(6) drops the six characters of "{root}".
      if (value.starts_with("{root}")) value = site.root() + value.substr(6);
      EXPECT_EQ(replyField(reply, name), value) << name;
    }
    std::string otherReply = site.poll(other);
    const auto& expected = c.everyone ? c.after : c.before;
    for (auto [name, value] : expected) {
      if (value.starts_with("{root}")) value = site.root() + value.substr(6);
      EXPECT_EQ(replyField(otherReply, name), value) << "other member, " << name;
    }
    // The same reply again: nothing moves until the next event.
    EXPECT_EQ(site.poll(), reply);
  }
}

// Even an idle site must answer with every name the poller reads, with empty or zero values.
TEST(SitePoll, EveryFieldOfTheReplyIsPresent) {
  RunningSite site;
  std::string reply = site.poll();
  for (const char* field :
       {"maxid",     "title",       "content",   "allfen",    "price",      "missionid",
        "noticeid",  "noticetitle", "noticemsg", "noticeurl", "level",      "newts",
        "newrwback", "newexplain",  "newprize",  "newtx",     "newpf",      "newpfsj",
        "newmsgid",  "newmsgme",    "newglrw",   "newtgid",   "newtgtitle", "newtgprice"}) {
    EXPECT_NE(replyField(reply, field), "<missing>") << field;
  }
}

TEST(SitePoll, RepeatedEventsMoveTheirMarkers) {
  RunningSite site;
  // The events are published at clock 0, so all of them count in the next poll. Two complaints
  // give newts 2. Messages take ids 7001 and 7002, with the newest text shown. Reviews add up to 2
  // + 3 = 5. The paid 1234.50 raises demo's 88.50 to 1323.00.
  for (const char* body :
       {"complaint member=demo", "complaint member=demo", "message member=demo | text=第一条",
        "message member=demo | text=第二条", "review member=demo | count=2",
        "review member=demo | count=3", "paid member=demo | title=问卷 | price=1234.50"}) {
    ASSERT_EQ(site.publish(body)->status, 200) << body;
  }
  std::string reply = site.poll();
  EXPECT_EQ(replyField(reply, "newts"), "2");
  EXPECT_EQ(replyField(reply, "newmsgid"), "7002");
  EXPECT_EQ(replyField(reply, "newmsgme"), "第二条");
  EXPECT_EQ(replyField(reply, "newglrw"), "5");
  // The pay of an approved task is credited to the balance.
  EXPECT_EQ(replyField(site.text("MiniPortal/gateway/checklogin.asp?" + demoQuery()), "money"),
            "1323.00");
}

TEST(SitePoll, NeedsValidCredentials) {
  RunningSite site("0 task title=家电问卷\n");
  // Even with a task published, a wrong password gets only the plain error reply.
  std::string reply = site.poll(sitetest::signedQuery("demo", passHash("wrong"), kKey));
  EXPECT_EQ(reply, "error:密码错误，请重新输入");
}

TEST(SiteAdmin, PublishesAtOnceAndRejectsBadRequests) {
  RunningSite site;
  auto res = site.publish("task title=加急任务 | price=2.00");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The reply names the ids the event was given, and the next poll already shows the task.
  EXPECT_EQ(res->body, "published task\nmaxid=100231 missionid=5001\n");
  EXPECT_EQ(replyField(site.poll(), "title"), "加急任务");

  struct Bad {
    const char* body;
    const char* message;
  };
  // Bad events get status 400 and a message that starts with error:. An empty body counts as the
  // unknown kind "".
  const Bad bad[] = {
      {"party title=x", "error: unknown event kind \"party\""},
      {"task content=x", "error: a task event needs title"},
      {"message member=ghost | text=x", "error: no member \"ghost\""},
      {"", "error: unknown event kind \"\""},
  };
  for (const Bad& b : bad) {
    auto r = site.publish(b.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << b.body;
    EXPECT_TRUE(r->body.starts_with(b.message)) << r->body;
  }
  // A body of over 100 KiB is refused as too large with 413 before it becomes an event.
  auto huge = site.publish("task title=" + std::string(100 * 1024, 'x'));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  // A rejected event changed nothing: the next message still gets the first id.
  EXPECT_EQ(site.publish("message member=demo | text=x")->body,
            "published message\nmember=10001 newmsgid=7001\n");
}

TEST(SiteRequestLog, EveryRequestIsLoggedWithThePasswordMasked) {
  RunningSite site;
  // Three requests must give exactly three lines, and the password digest must appear nowhere in
  // the file.
  site.text("MiniPortal/gateway/checklogin.asp?" + demoQuery() + "&sjs=ABCD2345");
  site.get("V4.0/missing.asp");
  site.publish("complaint member=demo");
  // Read while the site runs: each line is on disk as soon as its request is answered.
  auto lines = sitetest::readLines(site.log());
  ASSERT_EQ(lines.size(), 3u);
  const std::string hash = passHash("demo123");
  EXPECT_EQ(sitetest::readFile(site.log()).find(hash), std::string::npos);
  // Each line holds time, method, path, query and status in that order. The query keeps every
  // other parameter in place, with only pass masked.
  EXPECT_NE(lines[0].find("\"method\":\"GET\",\"path\":\"/MiniPortal/gateway/checklogin.asp\","
                          "\"query\":\"rndYzm=K7M2QP&uid=demo&pass=***&clientVersion=1025&idkey="),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("&skinid=101&sjs=ABCD2345\",\"status\":200}"), std::string::npos)
      << lines[0];
  EXPECT_TRUE(lines[0].starts_with("{\"time\":\"")) << lines[0];
  // A request that is not found is logged too, with its 404 status and an empty query.
  EXPECT_NE(lines[1].find("\"path\":\"/V4.0/missing.asp\",\"query\":\"\",\"status\":404}"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("\"method\":\"POST\",\"path\":\"/admin/publish\""), std::string::npos)
      << lines[2];
}

}  // namespace
