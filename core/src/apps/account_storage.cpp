/*
 * Derives an account's per-app storage key and builds the script that splits an app page's
 * localStorage by account. The key is a SHA-256 hash of a fixed prefix, the account id and the
 * slug, written as lower-case hex. The script text comes from filling the three placeholders of
 * the embedded JavaScript template with literals. Once run in a top-level window, the script
 * replaces window.localStorage with a Proxy over the real storage. It does nothing when no
 * "corvella:account:first" item is stored. When the stored "corvella:account" differs from the
 * current name, it deletes the share cache and this slug's reminders database, then stores the
 * current name.
 */
#include "apps/account_storage.h"

#include "base/encoding.h"
#include "base/script_text.h"

namespace corvella::core {
namespace {

// Runs in the app page before the page's own scripts. The first account the page ran under
// (chosen by the apps' own web kit, stored as "corvella:account:first") keeps the plain names;
// every other account reads and writes under "corvella@" + its storage name + ":". Keys that
// begin with "corvella:account" are shared by all accounts. The page's localStorage becomes a
// view on the real storage that shows the current account's names only.
constexpr std::string_view kAccountScript = R"js((function () {
  "use strict";
  try {
    if (window.top !== window) return;
    var account = __ACCOUNT__;
    var shareCache = __SHARE_CACHE__;
    var slug = __SLUG__;
    var real;
    try {
      real = window.localStorage;
    } catch (e) {
      return;
    }
    if (!real) return;
    var first = real.getItem("corvella:account:first");
    if (!first) return;
    var now = account === null ? "out" : String(account).slice(0, 16);
    var prefix = now === first ? "" : "corvella@" + now + ":";
    var shared = "corvella:account";
    var others = "corvella@";
    var isShared = function (key) {
      return key.slice(0, shared.length) === shared;
    };
    var nameOf = function (key) {
      key = String(key);
      return isShared(key) ? key : prefix + key;
    };
    var ownKeys = function () {
      var keys = [];
      for (var i = 0; i < real.length; i++) {
        var key = real.key(i);
        if (key === null || isShared(key)) continue;
        if (prefix) {
          if (key.slice(0, prefix.length) === prefix) keys.push(key.slice(prefix.length));
        } else if (key.slice(0, others.length) !== others) {
          keys.push(key);
        }
      }
      return keys;
    };
    var needs = function (given, count, name) {
      if (given < count) {
        throw new TypeError("Storage." + name + " needs " + count + " argument" +
                            (count > 1 ? "s" : ""));
      }
    };
    var methods = {
      getItem: function (key) {
        needs(arguments.length, 1, "getItem");
        return real.getItem(nameOf(key));
      },
      setItem: function (key, value) {
        needs(arguments.length, 2, "setItem");
        real.setItem(nameOf(key), value);
      },
      removeItem: function (key) {
        needs(arguments.length, 1, "removeItem");
        real.removeItem(nameOf(key));
      },
      clear: function () {
        var keys = ownKeys();
        for (var i = 0; i < keys.length; i++) real.removeItem(nameOf(keys[i]));
      },
      key: function (index) {
        needs(arguments.length, 1, "key");
        var keys = ownKeys();
        var at = Number(index) >>> 0;
        return at < keys.length ? keys[at] : null;
      }
    };
    var isMethod = function (name) {
      return Object.prototype.hasOwnProperty.call(methods, name);
    };
    var stored = function (name) {
      return typeof name === "symbol" ? null : real.getItem(nameOf(name));
    };
    var target = Object.create(Object.getPrototypeOf(real));
    var view = new Proxy(target, {
      get: function (t, name, receiver) {
        if (typeof name !== "symbol") {
          if (isMethod(name)) return methods[name];
          if (name === "length") return ownKeys().length;
          var value = stored(name);
          if (value !== null) return value;
        }
        return Reflect.get(t, name, receiver);
      },
      set: function (t, name, value, receiver) {
        if (typeof name === "symbol") return Reflect.set(t, name, value, receiver);
        real.setItem(nameOf(name), value);
        return true;
      },
      deleteProperty: function (t, name) {
        if (typeof name !== "symbol") real.removeItem(nameOf(name));
        return Reflect.deleteProperty(t, name);
      },
      has: function (t, name) {
        return stored(name) !== null || Reflect.has(t, name);
      },
      ownKeys: function (t) {
        var keys = ownKeys();
        var own = Reflect.ownKeys(t);
        for (var i = 0; i < own.length; i++) {
          if (keys.indexOf(own[i]) < 0) keys.push(own[i]);
        }
        return keys;
      },
      getOwnPropertyDescriptor: function (t, name) {
        var own = Reflect.getOwnPropertyDescriptor(t, name);
        if (own && !own.configurable) return own;
        var value = stored(name);
        if (value !== null) {
          return { value: value, writable: true, enumerable: true, configurable: true };
        }
        return own;
      },
      preventExtensions: function () {
        return false;
      }
    });
    Object.defineProperty(window, "localStorage", {
      value: view,
      writable: false,
      enumerable: true,
      configurable: true
    });
    if (real.getItem("corvella:account") === now) return;
    if (typeof caches !== "undefined" && caches) {
      caches.delete(shareCache).catch(function () {});
    }
    if (window.indexedDB) window.indexedDB.deleteDatabase("corvella-reminders:" + slug);
    real.setItem("corvella:account", now);
  } catch (e) {}
})();)js";

// Hashed ahead of every account id. The script names an account by the first 16 characters of the
// resulting key, so changing this text moves every account onto different storage names.
constexpr std::string_view kAccountKeyPrefix = "corvella-app-account:";

}  // namespace

// An id accepted by parse_account_id never contains ':', so the first ':' after the prefix always
// ends the id. Two different id and slug pairs therefore never hash the same text. For example, id
// "ab" with slug S hashes "corvella-app-account:ab:S".
std::string app_account_storage_key(std::string_view account_id, const AppSlug& slug) {
  std::string text(kAccountKeyPrefix);
  text += account_id;
  text += ':';
  text += slug.view();
  const Sha256Digest digest = sha256(text);
  // A SHA-256 digest is 32 bytes, which gives 64 hex characters. The script keeps only the first
  // 16 as its storage name, so the prefix for a non-first account reads "corvella@" + 16 hex
  // characters + ":".
  return to_lower_hex(ByteView(digest));
}

// Returns the template with its placeholders still in place.
std::string_view account_script_template() { return kAccountScript; }

// A signed-out window passes the literal null, which the script turns into the name "out". That
// name is compared with the first account like any other, so signing out switches the page to the
// "corvella@out:" names unless "out" was the first name stored. An unreadable account gives empty
// text, and no script is built.
std::string app_account_script(const WindowAccount& account, const AppSlug& slug) {
  if (account.state == WindowAccount::State::kUnreadable) return {};
  const std::string key = account.state == WindowAccount::State::kSignedIn
                              ? script_string_literal(account.storage_key)
                              : std::string("null");
  // The cache named here is the one the script deletes when the account changes, so files shared
  // to the app under one account are dropped before another account's page runs.
  const std::string cache = script_string_literal(kShareInboxCache);
  const std::string slug_literal = script_string_literal(slug.view());
  // The template holds each placeholder once. The key placeholder gets either a quoted string or
  // the bare word null, which the script tests with ===.
  return fill_script_template(
      kAccountScript,
      {{"__ACCOUNT__", key}, {"__SHARE_CACHE__", cache}, {"__SLUG__", slug_literal}});
}

}  // namespace corvella::core
