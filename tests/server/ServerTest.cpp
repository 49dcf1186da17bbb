// End-to-end tests of server mode: the real program on a small layout,
// served on 127.0.0.1:5555, with plain TCP clients. The tests of this folder
// run one at a time (they share the port). Every client closes before its
// server is stopped, and the test waits for the server to see it go.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>

#include "ServerHarness.h"
#include "app/ReplyCases.h"
#include "support/TempDirTest.h"

namespace {

// A layout without models that can run: a data table and a parameter store.
const char* const kLayout =
    "<?xml version=\"1.0\"?>\n"
    "<layout version=\"1.0\">\n"
    "  <data src=\"data.txt\"/>\n"
    "  <parameters/>\n"
    "</layout>\n";

// The same layout whose runs take a second: a script sleeps before each run.
const char* const kSlowLayout =
    "<?xml version=\"1.0\"?>\n"
    "<layout version=\"1.0\">\n"
    "  <data src=\"data.txt\"/>\n"
    "  <parameters/>\n"
    "  <script command=\"sleep 1\" phase=\"pre\" inputtable=\"_exchange.txt\"\n"
    "          outputtable=\"_exchange.txt\" inputparams=\"_pars.txt\" order=\"1\"/>\n"
    "</layout>\n";

const char* const kData = "time\tx\n0\t1\n1\t2\n2\t3\n";

std::string notUnderstood(const std::string& request) {
  return "@I don't understand your command (\"" + request + "\")\n";
}

std::string connected(int slot) {
  return "*** Client " + std::to_string(slot) + " connected ***\n";
}

std::string disconnected(int slot) {
  return "*** Client " + std::to_string(slot) + " disconnected ***\n";
}

class ServerTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    writeFile("data.txt", kData);
    writeFile("fast.xml", kLayout);
    writeFile("slow.xml", kSlowLayout);
    std::filesystem::create_directories("models");
  }

  // Starts a server on the layout and waits until it listens. While another
  // program holds the port (a test run of another build on this machine),
  // the server cannot bind; it is started again once the port is free.
  void startServer(ServerProcess& server, const std::string& layout) {
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
      ASSERT_TRUE(server.start(LR_LAYOUTRUNNER, {layout}));
      if (server.waitFor("Listening on port #5555....\n")) return;
      server.waitForExit();
      if (server.console().find("[Error]: Failed to bind to port 5555") == std::string::npos)
        break;
      sleep(1);
    }
    FAIL() << server.console();
  }

  static constexpr int kStartAttempts = 120;

  // A server on the shipped example with the files of the reply cases, and a
  // client in slot 0.
  void serveTheShippedExample(ServerProcess& server, Client& client) {
    installPlugins({"sediment_a"});
    replycases::writeReplyCaseFiles();
    startServer(server, "layout.xml");
    connectClient(server, client, 0);
  }

  // Connects a client and waits for the server to take it into `slot`.
  void connectClient(ServerProcess& server, Client& client, int slot) {
    ASSERT_TRUE(client.connectToServer());
    ASSERT_TRUE(server.waitFor(connected(slot))) << server.console();
  }

  // Closes the client, waits for the server to see it, and stops the server,
  // which must still be running.
  void closeAndStop(ServerProcess& server, Client& client, int slot) {
    client.close();
    ASSERT_TRUE(server.waitFor(disconnected(slot))) << server.console();
    EXPECT_TRUE(server.stop());
  }
};

TEST_F(ServerTest, RunRequestIsEchoedRunAndAnswered) {
  ServerProcess server;
  startServer(server, "fast.xml");
  Client client;
  connectClient(server, client, 0);

  ASSERT_TRUE(client.send("@RUN|out.txt\n"));
  const std::string reply = "@RUN completed.\n";
  EXPECT_EQ(client.receive(reply.size()), reply);
  // The request line, the run's own output, then the reply line.
  ASSERT_TRUE(server.waitFor("Client 0: RUN out.txt\n"));
  ASSERT_TRUE(server.waitFor("Diagnosing models...\n"));
  ASSERT_TRUE(server.waitFor("Me: RUN completed.\n"));
  EXPECT_EQ(readFile("out.txt"), "time\tx\n0\t1\n1\t2\n2\t3\n");

  closeAndStop(server, client, 0);
}

// A client sees only the reply: a request whose operation failed is
// answered as a failure, on the shipped example. The requests run one after
// another on the one layout of the server.
TEST_F(ServerTest, FailuresAreAnsweredAsFailures) {
  ServerProcess server;
  Client client;
  serveTheShippedExample(server, client);

  for (const replycases::ReplyCase& c : replycases::replyCases()) {
    const std::string request = replycases::requestOf(c);
    SCOPED_TRACE(request);
    const size_t before = server.console().size();
    ASSERT_TRUE(client.send(request));
    EXPECT_EQ(client.receive(c.reply.size()), c.reply);
    ASSERT_TRUE(server.waitFor("Me: " + c.reply.substr(1, c.reply.size() - 2) + "\n"))
        << server.console().substr(before);
    // What this request printed, between its request line and its reply.
    replycases::expectConsoleAndFiles(c, server.console().substr(before));
  }

  closeAndStop(server, client, 0);
}

// A parameter file that RUN_VESTRA refuses changes nothing for the requests
// after it: a sample file would have replaced the store by the keys 0, 1, ...
// and the next CAL would have fitted those.
TEST_F(ServerTest, ARefusedParameterFileLeavesTheStoreToTheNextRequest) {
  ServerProcess server;
  Client client;
  serveTheShippedExample(server, client);

  for (const char* file : {"sample.txt", "kwpn.txt"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(client.send(std::string("@RUN_VESTRA|") + file + "|out.txt\n"));
    const std::string failed = "@RUN_VESTRA failed.\n";
    EXPECT_EQ(client.receive(failed.size()), failed);
  }
  ASSERT_TRUE(client.send("@CAL|cal.txt\n"));
  const std::string completed = "@CAL completed.\n";
  EXPECT_EQ(client.receive(completed.size()), completed);
  // Colon form, in byte order of the keys: the six parameters and nothing else.
  std::string names;
  std::istringstream lines(readFile("cal.txt"));
  for (std::string line; std::getline(lines, line);) names += line.substr(0, line.find(':')) + " ";
  EXPECT_EQ(names, "D_m D_p ksmc kspm kwmc kwpm ");
  EXPECT_FALSE(fileExists("out.txt"));

  closeAndStop(server, client, 0);
}

TEST_F(ServerTest, ChunksAreRequestsAsReceived) {
  ServerProcess server;
  startServer(server, "fast.xml");
  Client client;
  connectClient(server, client, 0);

  // A chunk that begins with a zero byte is the empty request.
  ASSERT_TRUE(client.send(std::string("\0@RUN|out.txt\n", 14)));
  EXPECT_EQ(client.receive(notUnderstood("").size()), notUnderstood(""));
  ASSERT_TRUE(server.waitFor("Client 0: \nMe: I don't understand your command (\"\")\n"));

  // A request written in two pieces is two requests.
  ASSERT_TRUE(client.send("@RU"));
  ASSERT_TRUE(server.waitFor("Client 0: R\n"));
  EXPECT_EQ(client.receive(notUnderstood("@RU").size()), notUnderstood("@RU"));
  ASSERT_TRUE(client.send("N|out.txt\n"));
  EXPECT_EQ(client.receive(notUnderstood("N|out.txt\n").size()),
            notUnderstood("N|out.txt\n"));

  // One write of 600 bytes: a request of 512 characters, then one of 88.
  const std::string first = "@" + std::string(511, 'a');
  const std::string second = std::string(87, 'b') + "\n";
  ASSERT_TRUE(client.send(first + second));
  EXPECT_EQ(client.receive(notUnderstood(first).size()), notUnderstood(first));
  EXPECT_EQ(client.receive(notUnderstood(second).size()), notUnderstood(second));
  ASSERT_TRUE(server.waitFor("Client 0: " + std::string(510, 'a') + "\n"));
  ASSERT_TRUE(server.waitFor("Client 0: " + std::string(86, 'b') + "\n"));

  EXPECT_FALSE(std::filesystem::exists("out.txt"));
  closeAndStop(server, client, 0);
}

TEST_F(ServerTest, FiveClientsAreServedAndASixthWaitsForAFreeSlot) {
  ServerProcess server;
  startServer(server, "fast.xml");
  Client clients[5];
  for (int slot = 0; slot < 5; ++slot) connectClient(server, clients[slot], slot);

  // The sixth connects and sends at once; the system queues its connection.
  Client sixth;
  ASSERT_TRUE(sixth.connectToServer());
  ASSERT_TRUE(sixth.send("@RUN|sixth.txt\n"));

  const std::string reply = "@RUN completed.\n";
  for (int slot = 0; slot < 5; ++slot) {
    const std::string output = "out" + std::to_string(slot) + ".txt";
    ASSERT_TRUE(clients[slot].send("@RUN|" + output + "\n"));
    EXPECT_EQ(clients[slot].receive(reply.size()), reply);
  }
  // One more round trip: the server has gone through further passes.
  ASSERT_TRUE(clients[0].send("@RUN|again.txt\n"));
  EXPECT_EQ(clients[0].receive(reply.size()), reply);
  EXPECT_FALSE(sixth.hasPendingData());
  EXPECT_FALSE(std::filesystem::exists("sixth.txt"));
  size_t connections = 0;
  for (size_t at = server.console().find("connected ***"); at != std::string::npos;
       at = server.console().find("connected ***", at + 1))
    ++connections;
  EXPECT_EQ(connections, 5u);

  // A client leaves: the sixth takes its slot and is answered.
  clients[2].close();
  ASSERT_TRUE(server.waitFor(disconnected(2)));
  ASSERT_TRUE(server.waitFor(connected(2)));
  ASSERT_TRUE(server.waitFor("Client 2: RUN sixth.txt\n"));
  EXPECT_EQ(sixth.receive(reply.size()), reply);
  EXPECT_TRUE(std::filesystem::exists("sixth.txt"));

  sixth.close();
  ASSERT_TRUE(server.waitFor(disconnected(2)));
  for (int slot : {0, 1, 3}) {
    clients[slot].close();
    ASSERT_TRUE(server.waitFor(disconnected(slot))) << server.console();
  }
  closeAndStop(server, clients[4], 4);
}

// A device named as an input would be read for ever, and the server would
// answer no one: it is refused at once (the command fails), and the next
// client is served.
TEST_F(ServerTest, ADeviceNamedAsInputHoldsNoOneUp) {
  ServerProcess server;
  startServer(server, "fast.xml");
  Client first;
  connectClient(server, first, 0);
  Client second;
  connectClient(server, second, 1);

  const std::string refusal = "[Error]: \"/dev/urandom\" is a device, not a file, and is not read.\n";
  const std::pair<std::string, std::string> requests[] = {
      {"@RUN|/dev/urandom|out.txt\n", "@RUN failed.\n"},
      {"@RUN_SAMPLE|/dev/urandom|samples.txt\n", "@RUN_SAMPLE failed.\n"},
  };
  for (const auto& request : requests) {
    ASSERT_TRUE(first.send(request.first));
    EXPECT_EQ(first.receive(request.second.size()), request.second);
    ASSERT_TRUE(server.waitFor(refusal)) << server.console();
  }
  const std::string reply = "@RUN completed.\n";
  ASSERT_TRUE(second.send("@RUN|next.txt\n"));
  EXPECT_EQ(second.receive(reply.size()), reply);
  EXPECT_EQ(readFile("next.txt"), "time\tx\n0\t1\n1\t2\n2\t3\n");

  second.close();
  ASSERT_TRUE(server.waitFor(disconnected(1))) << server.console();
  closeAndStop(server, first, 0);
}

TEST_F(ServerTest, ClientThatResetsWhileServedDoesNotEndTheServer) {
  ServerProcess server;
  startServer(server, "slow.xml");
  Client leaving;
  connectClient(server, leaving, 0);

  // The first request keeps the server busy for a second; the second
  // request and the reset arrive meanwhile. Replying to the second request
  // then writes to a connection the peer has reset.
  ASSERT_TRUE(leaving.send("@RUN|out.txt\n"));
  ASSERT_TRUE(server.waitFor("Client 0: RUN out.txt\n"));
  ASSERT_TRUE(leaving.send("@HELP|zzz\n"));
  leaving.reset();
  ASSERT_TRUE(server.waitFor(disconnected(0))) << server.console();

  Client next;
  connectClient(server, next, 0);
  ASSERT_TRUE(next.send("@FOO\n"));
  EXPECT_EQ(next.receive(notUnderstood("@FOO\n").size()), notUnderstood("@FOO\n"));
  closeAndStop(server, next, 0);
}

TEST_F(ServerTest, ClientThatNeverReadsItsRepliesIsDroppedAndTheOthersAreServed) {
  ServerProcess server;
  startServer(server, "fast.xml");
  Client reader;
  connectClient(server, reader, 0);
  Client flooder;
  connectClient(server, flooder, 1);

  // The flooder writes junk without end and never reads: every 512 bytes
  // earn it a not-understood reply, until its replies no longer fit into the
  // connection. The console is read meanwhile, so the server never waits on
  // it.
  bool dropped = false;
  std::thread flood([&] { dropped = flooder.writeWithoutReading(std::string(4096, 'x')); });
  const bool seen = server.waitFor(disconnected(1));
  flood.join();
  ASSERT_TRUE(seen) << server.console().substr(0, 2000);
  EXPECT_TRUE(dropped);

  // The server goes on for the client that reads, and takes a new one into
  // the freed slot.
  const std::string reply = "@RUN completed.\n";
  ASSERT_TRUE(reader.send("@RUN|out.txt\n"));
  EXPECT_EQ(reader.receive(reply.size()), reply);
  Client next;
  connectClient(server, next, 1);
  ASSERT_TRUE(next.send("@RUN|next.txt\n"));
  EXPECT_EQ(next.receive(reply.size()), reply);
  EXPECT_TRUE(std::filesystem::exists("next.txt"));

  flooder.close();
  next.close();
  ASSERT_TRUE(server.waitFor(disconnected(1))) << server.console().substr(0, 2000);
  closeAndStop(server, reader, 0);
}

// Stopped while a client is still connected, the server leaves the port's
// connection in TIME_WAIT; a new server must listen at once all the same.
TEST_F(ServerTest, RestartsAtOnceAfterStoppingWithAClientConnected) {
  ServerProcess server;
  startServer(server, "fast.xml");
  Client client;
  connectClient(server, client, 0);
  ASSERT_TRUE(client.send("@RUN|out.txt\n"));
  const std::string reply = "@RUN completed.\n";
  EXPECT_EQ(client.receive(reply.size()), reply);  // read whole, so that closing is no reset
  EXPECT_TRUE(server.stop());
  client.close();  // after the server's own close: its side of the port waits

  ServerProcess restarted;
  ASSERT_TRUE(restarted.start(LR_LAYOUTRUNNER, {"fast.xml"}));
  EXPECT_TRUE(restarted.waitFor("Listening on port #5555....\n")) << restarted.console();
  Client again;
  connectClient(restarted, again, 0);
  closeAndStop(restarted, again, 0);
}

TEST_F(ServerTest, ListensOnLoopbackOnlyAndASecondServerCannotBind) {
  ServerProcess server;
  startServer(server, "fast.xml");
  // 127.0.0.1:5555 in the kernel's form; 0.0.0.0 would mean every interface.
  EXPECT_EQ(listeningSocketsOn("0100007F:15B3"), 1);
  EXPECT_EQ(listeningSocketsOn("00000000:15B3"), 0);

  ServerProcess second;
  ASSERT_TRUE(second.start(LR_LAYOUTRUNNER, {"fast.xml"}));
  EXPECT_EQ(second.waitForExit(), 1);
  char expected[128];
  snprintf(expected, sizeof expected,
           "[Error]: Failed to bind to port 5555 (%d)\n[Error]: make_socket() failed\n",
           EADDRINUSE);
  EXPECT_NE(second.console().find(expected), std::string::npos) << second.console();
  EXPECT_EQ(second.console().find("Listening"), std::string::npos);

  EXPECT_TRUE(server.stop());
}

// A layout that lost an element at load is refused before the server starts:
// nothing listens, and the start ends with status 1. One that lost only a
// comparison is served: it runs, but is not evaluated.
TEST_F(ServerTest, ALayoutThatLostPartOfItselfIsNotServedAsIfWhole) {
  writeFile("lost.xml",
            "<?xml version=\"1.0\"?>\n"
            "<layout version=\"1.0\">\n"
            "  <data src=\"data.txt\"/>\n"
            "  <parameters/>\n"
            "  <model type=\"nosuch\" id=\"m\"/>\n"
            "</layout>\n");
  ServerProcess refused;
  ASSERT_TRUE(refused.start(LR_LAYOUTRUNNER, {"lost.xml"}));
  EXPECT_EQ(refused.waitForExit(), 1);
  const std::string end =
      "[Error]: 1 element of the layout was not loaded; it is not run.\n"
      "[Error]: Model types come from the plug-ins in \"" +
      (std::filesystem::current_path() / "models").string() +
      "\"; no model type was found there.\n"
      "Model setup is invalid to run.\n";
  const std::string& console = refused.console();
  EXPECT_TRUE(console.size() >= end.size() &&
              console.compare(console.size() - end.size(), end.size(), end) == 0)
      << console;
  EXPECT_EQ(console.find("Listening"), std::string::npos) << console;

  writeFile("unscored.xml",
            "<?xml version=\"1.0\"?>\n"
            "<layout version=\"1.0\">\n"
            "  <data src=\"data.txt\"/>\n"
            "  <parameters/>\n"
            "  <evaluation method=\"Normall\"><compare modelled=\"x\" measured=\"x\"/>"
            "</evaluation>\n"
            "</layout>\n");
  ServerProcess server;
  startServer(server, "unscored.xml");
  EXPECT_NE(server.console().find("[Error]: 1 element of the evaluation was not loaded; the "
                                  "layout runs but is not evaluated.\n"),
            std::string::npos)
      << server.console();
  Client client;
  connectClient(server, client, 0);
  ASSERT_TRUE(client.send("@EVAL\n"));
  const std::string notValid = "@Model layout is not valid for EVAL.\n";
  EXPECT_EQ(client.receive(notValid.size()), notValid);
  ASSERT_TRUE(client.send("@RUN|out.txt\n"));
  const std::string completed = "@RUN completed.\n";
  EXPECT_EQ(client.receive(completed.size()), completed);
  EXPECT_EQ(readFile("out.txt"), "time\tx\n0\t1\n1\t2\n2\t3\n");
  closeAndStop(server, client, 0);
}

}  // namespace
