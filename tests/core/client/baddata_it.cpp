// Replies of a flaky service: wrong JSON types, nulls, huge and negative numbers, missing
// arrays and geometry. No client operation may throw or crash on them, and every element
// the client keeps must be a sound one.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/client/client.h"
#include "core/tracks/AddressCache.h"
#include "core/tracks/GeoTrack.h"
#include "core/util/LumFiles.h"
#include "support/TempDir.h"

#include <sys/stat.h>

namespace kelvra {
namespace {

// A loopback service that answers every request below /api/v1 with one canned body (JSON with
// status 200 unless told otherwise), and remembers the last request it got.
class TCannedService {
public:
  TCannedService() {
    const auto answer = [this](const httplib::Request &req, httplib::Response &res) {
      std::lock_guard lock(fMutex);
      fLastTarget = req.target;
      fLastBody = req.body;
      fLastParams.clear();
      for (const auto &[key, value] : req.params)
        fLastParams[key] = value;
      res.status = fStatus;
      if (fChunked) {
        // No Content-Length: the body arrives in chunks until the provider is done.
        const std::string body = fBody;
        res.set_chunked_content_provider(
            fType, [body](size_t aOffset, httplib::DataSink &aSink) {
              if (aOffset >= body.size()) {
                aSink.done();
                return true;
              }
              const size_t n = std::min<size_t>(65536, body.size() - aOffset);
              return aSink.write(body.data() + aOffset, n);
            });
      } else {
        res.set_content(fBody, fType);
      }
    };
    const char *const all = R"(/api/v1/.*)";
    fServer.Get(all, answer);
    fServer.Post(all, answer);
    fServer.Put(all, answer);
    fServer.Delete(all, answer);
    fPort = fServer.bind_to_any_port("127.0.0.1");
    fThread = std::thread([this] { fServer.listen_after_bind(); });
    // stop() is lost on a server whose loop has not begun yet.
    while (!fServer.is_running())
      std::this_thread::yield();
  }
  ~TCannedService() {
    fServer.stop();
    fThread.join();
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(fPort); }
  void Answer(std::string aBody, int aStatus = 200, std::string aType = "application/json",
              bool aChunked = false) {
    std::lock_guard lock(fMutex);
    fBody = std::move(aBody);
    fStatus = aStatus;
    fType = std::move(aType);
    fChunked = aChunked;
  }
  std::string LastTarget() {
    std::lock_guard lock(fMutex);
    return fLastTarget;
  }
  std::string LastBody() {
    std::lock_guard lock(fMutex);
    return fLastBody;
  }
  std::string LastParam(const std::string &aKey) {
    std::lock_guard lock(fMutex);
    return fLastParams.count(aKey) ? fLastParams[aKey] : "<absent>";
  }

private:
  httplib::Server fServer;
  std::thread fThread;
  int fPort = 0;
  std::mutex fMutex;
  std::string fBody;
  int fStatus = 200;
  std::string fType = "application/json";
  bool fChunked = false;
  std::string fLastTarget, fLastBody;
  std::map<std::string, std::string> fLastParams;
};

struct TBadReply {
  const char *name;
  const char *body;
  // Runs the operation on the reply and checks what the client made of it.
  std::function<void(TKelvraClient &, TAddressCache &, const std::string &log)> check;
};

void PrintTo(const TBadReply &c, std::ostream *os) { *os << c.name; }

class TCannedFixture : public ::testing::Test {
protected:
  void SetUp() override {
    fConfig.SetVal("http_connect_timeout", "5");
    fConfig.SetVal("http_timeout", "20");
    TKelvraClientEnv env;
    env.Config = &fConfig;
    env.HomeDir = fHome.Path();
    fClient = std::make_unique<TKelvraClient>(fService.BaseUrl(), "token", "0", env);
    fClient->SetLogCallback([this](const std::string &aText) { fLog += aText; });
    fCache = std::make_unique<TAddressCache>(fHome.Path() + "test.address");
  }

  TCannedService fService;
  test::TTempDir fHome;
  TLumHash fConfig;
  std::unique_ptr<TKelvraClient> fClient;
  std::unique_ptr<TAddressCache> fCache;
  std::string fLog;
};

class BadReplyIt : public TCannedFixture, public ::testing::WithParamInterface<TBadReply> {};
class CannedServiceIt : public TCannedFixture {};

TEST_P(BadReplyIt, NothingThrowsAndOnlySoundRecordsAreKept) {
  fService.Answer(GetParam().body);
  EXPECT_NO_THROW(GetParam().check(*fClient, *fCache, fLog)) << fLog;
}

constexpr double kDay = 45356.0; // 2024-03-05

INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplyIt,
    ::testing::Values(
        TBadReply{"ZoneWithEmptyGeomStaysWithoutGeometry",
                  R"([{"uid":"7","type_id":1,"name":"Depot","geom":""}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &log) {
                    ASSERT_EQ(c.GetZones(), 1);
                    const TZoneInfo &zi = *c.ZoneList()[0];
                    EXPECT_EQ(zi.uid, 7);
                    EXPECT_FALSE(zi.geom.HasCenter());
                    EXPECT_FALSE(zi.HasRect());
                    EXPECT_NE(log.find("\r  no geom: uid=7 type=1"), std::string::npos);
                  }},
        TBadReply{"ZoneUidBeyondIntegerIsInvalidNotWrapped",
                  R"([{"uid":4294967303,"type_id":1,"geom":"{\"center\":[56,58],\"radius\":5}"}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &log) {
                    EXPECT_EQ(c.GetZones(), 0);
                    EXPECT_NE(log.find("\r  invalid zone: uid=-1 type=1"), std::string::npos);
                  }},
        TBadReply{"ZoneElementsOfEveryWrongType",
                  R"([null, 5, "x", [], {"uid":{},"type_id":[]}, {"uid":-3,"type_id":2},
                      {"uid":1,"type_id":2,"name":["n"],"color":12,"del_dt":{},
                       "geom":"[[56,58],null,[1],{\"x\":1},[\"a\",2],[56.01,58],[56,58.01]]"},
                      {"uid":2,"type_id":1,"geom":"{\"center\":\"here\",\"radius\":\"far\"}"},
                      {"uid":3,"type_id":2,"geom":{"not":"text"}},
                      {"uid":4,"type_id":1,"geom":"{\"center\":[1e308,-1e308],\"radius\":-1e308}"}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    ASSERT_EQ(c.GetZones(), 4);
                    const TZoneInfo &poly = *c.ZoneList()[0];
                    EXPECT_EQ(poly.geom.nodes.size(), 3u);
                    EXPECT_TRUE(poly.HasRect());
                    EXPECT_EQ(poly.name, "");
                    EXPECT_FALSE(c.ZoneList()[1]->HasRect());
                    EXPECT_TRUE(c.ZoneList()[2]->geom.nodes.empty());
                  }},
        TBadReply{"ZonesUnderAnObject",
                  R"({"Zones":{"uid":1}})",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    EXPECT_EQ(c.GetZones(), -1);
                  }},
        TBadReply{"TrapsOfWrongTypes",
                  R"([7, null, {"uid":-5}, {"uid":4294967297,"obj_id":1},
                      {"uid":"3","obj_id":null,"target_type_id":"x","target_id":1e300,
                       "condition_id":-2,"val":12,"is_alarm":"true","msg":{},"email":1}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    ASSERT_EQ(c.GetTraps(), 1);
                    const TTrapInfo &ti = *c.TrapList()[0];
                    EXPECT_EQ(ti.uid, 3);
                    EXPECT_EQ(ti.obj_id, 0);
                    EXPECT_EQ(ti.target_type_id, 0);
                    EXPECT_EQ(ti.target_id, 0);
                    EXPECT_EQ(ti.val, "12");
                    EXPECT_TRUE(ti.is_alarm);
                    EXPECT_FALSE(ti.email);
                    EXPECT_EQ(ti.TrapName(), "0:0");
                  }},
        TBadReply{"OneTrapAsAnArray",
                  R"([{"uid":3}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    EXPECT_TRUE(c.GetTrap(3));
                    EXPECT_TRUE(c.TrapList().empty());
                    TTrapInfo ti(0, 1);
                    EXPECT_EQ(c.CreateTrap(ti), -1);
                  }},
        TBadReply{"CreatedZoneUidNotANumber",
                  R"({"uid":"12abc"})",
                  [](TKelvraClient &c, TAddressCache &, const std::string &log) {
                    TZoneInfo zi(0, kZoneCircle);
                    EXPECT_EQ(c.CreateZone(zi), -1);
                    EXPECT_EQ(zi.uid, 0);
                    EXPECT_NE(log.find("\r  x: zero uid"), std::string::npos);
                  }},
        TBadReply{"EventsNotAnArray",
                  R"({"Events":"none"})",
                  [](TKelvraClient &c, TAddressCache &, const std::string &log) {
                    EXPECT_EQ(c.GetEvents(kDay, kDay + 1), -1);
                    EXPECT_NE(log.find("\r  X: malformed reply: Events"), std::string::npos);
                  }},
        TBadReply{"EventsOfWrongTypes",
                  R"([null, 1, {"uid":"x"}, {"uid":5,"obj_id":[],"happened":"x","completed":7}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    EXPECT_GE(c.GetEvents(kDay, kDay + 1), 0);
                    for (const auto &ev : c.EventList())
                      EXPECT_GT(ev->uid, 0);
                  }},
        TBadReply{"TrackOfWrongTypesAndHugeValues",
                  R"([7, null, {"uid":1,"lat":"abc","lon":null,"sensors":{"a":1}},
                      {"uid":2,"lat":1e308,"lon":-1e308,"obj_dt":"9999-12-31 23:59:59",
                       "speed":"-1e400","acc":-5,"sensors":[null,{"sign":"heartRate","val":"1e99"}]},
                      {"uid":3,"lat":58,"lon":56,"obj_dt":"1900-01-01 00:00:00","sys_dt":12},
                      {"uid":4294967297,"lat":58,"lon":56}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    ASSERT_EQ(c.GetTrack(101, kDay, kDay + 1), 3);
                    TTrackPointList points;
                    for (const auto &p : c.TrackList())
                      points.push_back(std::make_unique<TTrackPointInfo>(*p));
                    TGeoTrack track("101");
                    track.Assign(std::move(points));
                    track.MarkParking();
                    track.UpdateInfo();
                    EXPECT_GE(track.Info().ObjDuration, 0);
                    EXPECT_GE(track.Info().MaxHeartRate, 0);
                  }},
        TBadReply{"TripsWithoutKnownObjects",
                  R"([{"uid":1,"obj_id":"abc","points":{"a":1}}, {"uid":-1}, null])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    EXPECT_EQ(c.GetTrips(kDay, kDay + 1), 0);
                    EXPECT_TRUE(c.TripList().empty());
                  }},
        TBadReply{"CommandLogOfWrongTypes",
                  R"([null, {"uid":0}, {"uid":9,"obj_id":"x","txt":["get"],"create_dt":12,
                      "r_type":null,"r_size":-5,"resp_dt":{}},
                      {"uid":10,"r_size":99999999999}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    ASSERT_EQ(c.GetCommandLog(101, 10), 2);
                    const TCommandInfo &ci = *c.CommandLog()[0];
                    EXPECT_EQ(ci.uid, 9);
                    EXPECT_EQ(ci.txt, "");
                    EXPECT_EQ(ci.r_size, 0);
                    EXPECT_EQ(c.CommandLog()[1]->r_size, 0);
                  }},
        TBadReply{"LookupOfWrongTypes",
                  R"([5, null, {"osm_id":123,"address":"Main street 1"}, {"osm_id":"","address":"x"},
                      {"osm_id":"W1","address":{}}, {"osm_id":["W2"],"address":"y"}])",
                  [](TKelvraClient &c, TAddressCache &cache, const std::string &) {
                    EXPECT_EQ(c.OsmLookup(std::string("123,W1,W2"), cache), 1);
                    EXPECT_EQ(cache.GetAddress("123"), "Main street 1");
                    EXPECT_EQ(cache.Count(), 1);
                  }},
        TBadReply{"LookupNotAnArray",
                  R"({"OsmLookup":null})",
                  [](TKelvraClient &c, TAddressCache &cache, const std::string &log) {
                    EXPECT_EQ(c.OsmLookup(std::string("1"), cache), -1);
                    EXPECT_NE(log.find("\r  X: no data"), std::string::npos);
                  }},
        TBadReply{"WifiOfWrongTypes",
                  R"(["junk", null, {"ssid":5,"bssid":"aa:bb","std":"x"},
                      {"ssid":"'net'","bssid":null}, {"ssid":"\"\"","bssid":"cc"},
                      {"ssid":"w","bssid":"dd","std":99999999999}])",
                  [](TKelvraClient &c, TAddressCache &, const std::string &) {
                    TWifiList list;
                    ASSERT_EQ(c.GetWifi(58, 56, 58.1, 56.1, list), 2);
                    EXPECT_EQ(list[0].ssid, "5");
                    EXPECT_EQ(list[0].std, 0);
                    EXPECT_EQ(list[1].std, 0);
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

// A 200 reply whose body is not the list asked for is a failure: the list the program had stays,
// and the log names the request.
struct TListOperation {
  const char *name;
  const char *source; // the operation's name in the log
  const char *goodBody;
  std::function<int(TKelvraClient &)> call;
  std::function<size_t(const TKelvraClient &)> size;
  // The list the program had stays; the command log goes instead (it may be another object's,
  // and a window must never show it as this one's).
  bool kept = true;
};

void PrintTo(const TListOperation &c, std::ostream *os) { *os << c.name; }

class MalformedReplyIt : public TCannedFixture,
                         public ::testing::WithParamInterface<TListOperation> {};

TEST_P(MalformedReplyIt, KeepsTheListAndSaysWhy) {
  const TListOperation &op = GetParam();
  // Trips and tracks belong to known objects.
  fService.Answer(R"({"dt":"2024-03-05T21:00:00Z","objects":[{"uid":1,"id":"a","name":"x"}]})");
  ASSERT_EQ(fClient->GetObjects(), 1);
  fService.Answer(op.goodBody);
  const int good = op.call(*fClient);
  ASSERT_GT(good, 0) << fLog;
  const size_t before = op.size(*fClient);
  for (const char *bad : {R"({"unexpected":"object"})", "<html>502 Bad Gateway</html>", "[",
                          R"({"objects":{"uid":1}})"}) {
    SCOPED_TRACE(bad);
    fLog.clear();
    fService.Answer(bad);
    EXPECT_EQ(op.call(*fClient), -1);
    EXPECT_EQ(op.size(*fClient), op.kept ? before : 0);
    EXPECT_EQ(fClient->ErrorMessage(), "malformed reply [200]");
    const std::string expected = std::string("\r  X: malformed reply: ") + op.source + " http://";
    EXPECT_NE(fLog.find(expected), std::string::npos) << fLog;
    EXPECT_NE(fLog.find(fService.LastTarget().substr(0, fService.LastTarget().find('?'))),
              std::string::npos)
        << fLog;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MalformedReplyIt,
    ::testing::Values(
        TListOperation{
            "Objects", "Objects",
            R"({"dt":"2024-03-05T21:01:00Z","objects":[{"uid":2,"id":"b","name":"y"}]})",
            [](TKelvraClient &c) { return c.GetObjects(); },
            [](const TKelvraClient &c) { return c.ObjList().size(); }},
        TListOperation{"Traps", "Traps", R"([{"uid":5,"obj_id":1}])",
                       [](TKelvraClient &c) { return c.GetTraps(); },
                       [](const TKelvraClient &c) { return c.TrapList().size(); }},
        TListOperation{"CommandLog", "CommandLog", R"([{"uid":9,"obj_id":1,"txt":"get info"}])",
                       [](TKelvraClient &c) { return c.GetCommandLog(1, 10); },
                       [](const TKelvraClient &c) { return c.CommandLog().size(); }, false},
        TListOperation{"Trips", "GetTrips", R"([{"uid":3,"obj_id":1,"name":"t"}])",
                       [](TKelvraClient &c) { return c.GetTrips(kDay, kDay + 1); },
                       [](const TKelvraClient &c) { return c.TripList().size(); }},
        TListOperation{"Track", "Track", R"([{"uid":11,"lat":58,"lon":56}])",
                       [](TKelvraClient &c) { return c.GetTrack(1, kDay, kDay + 1); },
                       [](const TKelvraClient &c) { return c.TrackList().size(); }},
        TListOperation{"ZoneHistory", "ZoneHistory", R"([{"uid":12,"obj_id":1}])",
                       [](TKelvraClient &c) { return c.GetZoneHistory(4, kDay, kDay + 1); },
                       [](const TKelvraClient &c) { return c.TrackList().size(); }},
        TListOperation{"Events", "Events", R"([{"uid":21,"obj_id":1,"trap_id":5}])",
                       [](TKelvraClient &c) { return c.GetEvents(kDay, kDay + 1); },
                       [](const TKelvraClient &c) { return c.EventList().size(); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CannedServiceIt, DeeplyNestedReplyIsMalformedNotACrash) {
  fService.Answer(std::string(200000, '[') + std::string(200000, ']'));
  EXPECT_EQ(fClient->GetTraps(), -1);
  EXPECT_FALSE(fClient->HasResultData());
  EXPECT_EQ(fClient->ErrorMessage(), "malformed reply [200]");
}

TEST_F(CannedServiceIt, RefusalShowsItsOwnTextWithTheStatus) {
  fService.Answer(R"({"text":"object belongs to another user"})", 403);
  EXPECT_EQ(fClient->GetObjects(), -1);
  EXPECT_EQ(fClient->ErrorMessage(), "object belongs to another user [403]");
  EXPECT_NE(fLog.find("\r  X: object belongs to another user"), std::string::npos) << fLog;
}

TEST_F(CannedServiceIt, ReasonOfAnExchangeWithoutReplyReachesLogAndMessage) {
  // Port 1 on loopback: nothing listens there. The address carries a user and password.
  TKelvraClientEnv env;
  env.Config = &fConfig;
  TKelvraClient c("http://alice:s3cret@127.0.0.1:1", "token", "0", env);
  std::string log;
  c.SetLogCallback([&log](const std::string &aText) { log += aText; });
  const std::string requestLog = fHome.Path() + "requests.log";
  c.ApiClient().SetLogFile(requestLog);
  EXPECT_EQ(c.GetObjects(), -1);
  EXPECT_EQ(c.ResultCode(), 0);
  const std::string msg = c.ErrorMessage();
  EXPECT_TRUE(msg.ends_with(" [0]")) << msg;
  EXPECT_GT(msg.size(), 5u) << msg;
  EXPECT_NE(log.find(msg.substr(0, msg.size() - 4)), std::string::npos) << log;
  const std::string logged = ReadAsString(requestLog);
  EXPECT_NE(logged.find("GET http://127.0.0.1:1/api/v1/user/objects"), std::string::npos)
      << logged;
  for (const std::string &text : {msg, log, logged}) {
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("alice"), std::string::npos) << text;
  }
  struct stat st {};
  ASSERT_EQ(::stat(requestLog.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CannedServiceIt, DataFromRepliesIsEncodedInRequests) {
  // Place ids come from replies; "&" or "=" in one must not make a field of its own.
  fService.Answer("[]");
  fClient->OsmLookup(std::string("N1,W2&x=1,R 3"), *fCache);
  EXPECT_EQ(fService.LastBody(), "ids=N1,W2%26x%3D1,R+3");
  // The command log filter is the user's text, sent as it is.
  fClient->GetCommandLog(1, 5, "50% & #1+2=3");
  EXPECT_EQ(fService.LastParam("txt"), "50% & #1+2=3");
  EXPECT_EQ(fService.LastParam("count"), "5");
}

TEST_F(CannedServiceIt, ReplyOverTheCapIsRefusedWithOrWithoutLength) {
  TLumHash config;
  config.SetVal("http_max_reply", "1"); // megabytes
  fClient->ApplyConfig(config);
  const std::string big = "[" + std::string(3 * 1024 * 1024, ' ') + "]";
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with length");
    fLog.clear();
    fService.Answer(big, 200, "application/json", chunked);
    EXPECT_EQ(fClient->GetTraps(), -1);
    EXPECT_EQ(fClient->ResultCode(), 0);
    EXPECT_EQ(fClient->ErrorMessage(), "reply too large (more than 1048576 bytes) [0]");
    EXPECT_EQ(fClient->ApiClient().RcvdCount(), 0);
  }
  // Within the cap the same reply is read.
  config.SetVal("http_max_reply", "8");
  fClient->ApplyConfig(config);
  fService.Answer(big, 200, "application/json", true);
  EXPECT_EQ(fClient->GetTraps(), 0);
  EXPECT_EQ(fClient->ApiClient().RcvdCount(), static_cast<int64_t>(big.size()));
}

TEST_F(CannedServiceIt, PhotoCacheStoresOnlyPicturesAndDeleteRemovesEveryFileOfTheUid) {
  TObjectInfo oi;
  oi.uid = 7;
  oi.has_image = true;
  fService.Answer("<html>proxy error</html>", 200, "image/png");
  EXPECT_FALSE(fClient->GetPhoto(oi));
  EXPECT_EQ(oi.photo, nullptr);
  EXPECT_TRUE(fClient->ErrorMessage().starts_with("not a picture")) << fClient->ErrorMessage();
  EXPECT_NE(fLog.find("not a picture"), std::string::npos) << fLog;
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(fClient->PhotoDir(), ec));

  struct stat st {};
  ASSERT_EQ(::stat(fClient->PhotoDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  for (const char *name : {"7.png", "7.jpg", "7.txt", "7.dat", "77.png", "17.jpg"})
    ASSERT_TRUE(WriteFileAtomic(fClient->PhotoDir() + name, "x"));
  fService.Answer("", 204);
  EXPECT_TRUE(fClient->DeletePhoto(oi));
  std::vector<std::string> left;
  for (const auto &e : std::filesystem::directory_iterator(fClient->PhotoDir()))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"17.jpg", "77.png"}));
}

} // namespace
} // namespace kelvra
