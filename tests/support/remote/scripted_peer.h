// A scripted byte-level peer for the remote client's tests.
//
// It listens on an ephemeral port of 127.0.0.1 and runs a script on a
// thread of its own: accept a connection, expect a request, reply (any
// result, items, compression, encryption), send a callback, raw bytes, in
// pieces or late, stay silent, close.  Every read and wait is bounded, so a
// client that misbehaves fails the script instead of hanging it; a step
// that does not match ends the script with a transcript in which the items
// of the login and password requests are masked.  It never answers a ping
// or a logout.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/remote/peer_wire.h"

namespace kstest::remote {

class PeerSide;
using PeerScript = std::function<void(PeerSide&)>;

// A failed step of a script.
struct PeerFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PeerSide {
 public:
  // The version the peer plays (currency: 4.48 is 44800).
  int64_t Version = 44800;

  // Waits (at most 10 s) for the next connection; the previous one closes.
  void Accept();
  // The next request, checked for its code (-1: any).  Plain during the
  // connect and reconnect exchanges, else enciphered when a key is set.
  Packet Expect(int code = -1);
  // The raw bytes of the next request.
  std::string ExpectBytes();
  // True when no byte arrives within Ms.
  bool Quiet(int ms);
  void Reply(uint16_t result, const std::vector<std::string>& items = {}, uint8_t level = 0, int byte = -1);
  // A server callback of Type with its items.
  void Callback(uint16_t type, const std::vector<std::string>& items = {});
  // An error reply in the server's form: eight names, then line and column
  // (4.09 on).
  void ErrorReply(uint16_t code, const std::vector<std::string>& names, int32_t line = 0, int32_t column = 0);
  // Bytes as they stand, in pieces of Piece bytes with DelayMs between.
  void Raw(const std::string& bytes, size_t piece = 0, int delayMs = 0);
  void Sleep(int ms);
  void Close();
  // No further connection can come.
  void CloseListener();
  // From now on requests and replies (other than 0 and 10) are enciphered.
  void SetKey(const std::string& password);
  void SetKeyForReplies(const std::string& password);

  // The usual start: accept, the connect reply (remote ID 7), login
  // accepted, session settings accepted.
  void Handshake();
  void ConnectReply(uint32_t remoteID = 7);

  void Note(const std::string& line);
  std::vector<std::string> Transcript() const;

 private:
  friend class ScriptedPeer;
  bool ReadExact(char* buffer, size_t count, int timeoutMs);
  void SendAll(const std::string& bytes);
  int listener_ = -1;
  int conn_ = -1;
  std::unique_ptr<PeerCipher> cipher_;
  std::unique_ptr<PeerCipher> replyCipher_;
  bool plainExchange_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> transcript_;
};

class ScriptedPeer {
 public:
  explicit ScriptedPeer(PeerScript script, int64_t version = 44800);
  ~ScriptedPeer();
  uint16_t Port() const { return port_; }
  // Waits for the script (at most 15 s); empty, or the failure with the
  // transcript.
  std::string Finish();
  PeerSide& Side() { return side_; }

 private:
  PeerSide side_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::string failure_;
  bool finished_ = false;
};

}  // namespace kstest::remote
