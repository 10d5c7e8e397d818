// The page around the game: what the browser must offer, the loading bar, the
// settings folder in the browser's lasting storage, sound unlocked by the first
// touch, the tab's visibility as the game's trips to the background, and
// scripted runs.
//
// Address parameters:
//   ?level=N        straight into level N (as wobbity --level N)
//   ?script=TEXT    run TEXT as a wobbity script, headless, with a fixed frame
//                   time; the trace is handed to the page when it ends
//                   (window.wobbityRun = {status, trace}, then a
//                   "wobbity-run-ended" event on window). Such a run keeps its
//                   settings in memory only, never with the player's.
//   ?trace=1        a player's run writes its trace too (window.wobbityTrace()
//                   gives it so far), for the page's tests
//   ?setting=KEY=VALUE  stores a setting before the launch (may be repeated)
//   &dt=SECONDS, &frames=N, &verbose=1 as the program's options.
(function () {
  "use strict";

  var SETTINGS_DIR = "/wobbity";
  var params = new URLSearchParams(window.location.search);
  var scripted = params.has("script");
  var cover = document.getElementById("cover");
  var bar = document.querySelector("#bar div");
  var statusLine = document.getElementById("status");
  var canvas = document.getElementById("canvas");

  function showMessage(text) {
    cover.style.display = "flex";
    cover.innerHTML = "";
    var heading = document.createElement("h1");
    heading.textContent = "Wobbity";
    var message = document.createElement("div");
    message.id = "message";
    message.textContent = text;
    cover.appendChild(heading);
    cover.appendChild(message);
    window.wobbityProblem = text;
  }

  function hasWebAssembly() {
    try {
      if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") return false;
      // The smallest module there is: the magic number and the version.
      var module = new WebAssembly.Module(Uint8Array.of(0x0, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00));
      return module instanceof WebAssembly.Module;
    } catch (e) {
      return false;
    }
  }

  function hasWebGL() {
    try {
      var probe = document.createElement("canvas");
      return !!(probe.getContext("webgl") || probe.getContext("experimental-webgl"));
    } catch (e) {
      return false;
    }
  }

  if (!hasWebAssembly()) {
    showMessage("Wobbity needs WebAssembly, which this browser does not offer or has switched off. " +
                "Please open the page in an up-to-date browser.");
    return;
  }
  if (!scripted && !hasWebGL()) {
    showMessage("Wobbity draws with WebGL, which this browser does not offer or has switched off. " +
                "Please turn on hardware acceleration or open the page in another browser.");
    return;
  }

  // The program's own options, from the address.
  var args = [];
  function passNumber(name, option) {
    var value = params.get(name);
    if (value !== null) args.push(option, value);
  }
  passNumber("level", "--level");
  passNumber("dt", "--dt");
  passNumber("frames", "--frames");
  if (params.get("verbose") === "1") args.push("--verbose");
  params.getAll("setting").forEach(function (setting) { args.push("--setting", setting); });
  if (scripted) {
    args.push("--headless", "--script", "/run/script.txt", "--trace", "/run/trace.jsonl",
              "--settings-dir", "/run/settings");
  } else {
    args.push("--settings-dir", SETTINGS_DIR);
    if (params.get("trace") === "1") args.push("--trace", "/run/trace.jsonl");
  }

  // Copies of the settings folder to lasting storage (store.js): one at a time,
  // and one more after it when a save came in meanwhile. Each copy is one
  // transaction, so a tab closed during a copy keeps the one before. A store
  // kept by a newer build is never written over.
  var storing = false;
  var storeAgain = false;
  var storeWritable = false;
  function storeSettings() {
    if (scripted || !storeWritable) return;
    if (storing) {
      storeAgain = true;
      return;
    }
    storing = true;
    var files;
    try {
      files = WobbityStore.collect(Module.FS, SETTINGS_DIR);
    } catch (error) {
      storing = false;
      console.warn("wobbity: cannot read the settings folder:", error);
      return;
    }
    WobbityStore.save(files).catch(function (error) {
      console.warn("wobbity: cannot keep the settings in this browser:", error);
    }).then(function () {
      storing = false;
      window.wobbityStoredCount = (window.wobbityStoredCount || 0) + 1;
      if (storeAgain) {
        storeAgain = false;
        storeSettings();
      }
    });
  }

  // Browsers keep sound locked until the player touches the page.
  function unlockAudio() {
    var sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state === "suspended") sdl.audioContext.resume();
  }
  ["touchend", "pointerup", "mousedown", "keydown", "click"].forEach(function (type) {
    document.addEventListener(type, unlockAudio, true);
  });
  document.addEventListener("contextmenu", function (event) { event.preventDefault(); });
  // Safari's pinch: touch-action alone does not stop it.
  document.addEventListener("gesturestart", function (event) { event.preventDefault(); });

  var started = false;
  var Module = {
    canvas: canvas,
    arguments: args,
    noInitialRun: false,
    preRun: [function () {
      var FS = Module.FS;
      FS.mkdir("/run");
      if (scripted) {
        FS.writeFile("/run/script.txt", params.get("script"));
        return;
      }
      FS.mkdir(SETTINGS_DIR);
      Module.addRunDependency("settings");
      WobbityStore.load().then(function (kept) {
        WobbityStore.place(FS, SETTINGS_DIR, kept.files);
        storeWritable = kept.writable;
        window.wobbityStoreFormat = kept.from;
        if (kept.problem) console.warn("wobbity: " + kept.problem + "; playing without keeping progress");
      }).catch(function (error) {
        // Nothing is written over a store that could not be read.
        storeWritable = false;
        console.warn("wobbity: cannot read the settings kept in this browser:", error);
      }).then(function () {
        Module.removeRunDependency("settings");
      });
    }],
    setStatus: function (text) {
      var progress = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (progress && Number(progress[2]) > 0) {
        bar.style.width = Math.min(100, 100 * Number(progress[1]) / Number(progress[2])) + "%";
        statusLine.textContent = "Loading\u2026 " + Math.round(Number(progress[2]) / 1048576 * 10) / 10 + " MB";
      } else if (text) {
        statusLine.textContent = "Starting\u2026";
      }
    },
    printErr: function (text) { console.warn(text); },
    print: function (text) { console.log(text); },
    onAbort: function (what) { showMessage("Wobbity stopped: " + what + ". Reload the page to play again."); },
    wobbityShowing: function () {
      started = true;
      bar.style.width = "100%";
      cover.style.display = "none";
      canvas.focus();
      window.wobbityStarted = true;
    },
    wobbityFailed: function (message) { showMessage("Wobbity cannot start: " + message); },
    wobbityStoreSettings: storeSettings,
    wobbityRunEnded: function (status) {
      window.wobbityRun = { status: status, trace: readTrace() };
      window.dispatchEvent(new CustomEvent("wobbity-run-ended", { detail: window.wobbityRun }));
    }
  };
  window.Module = Module;

  function readTrace() {
    try {
      return Module.FS.readFile("/run/trace.jsonl", { encoding: "utf8" });
    } catch (e) {
      return "";
    }
  }
  window.wobbityTrace = readTrace;

  document.addEventListener("visibilitychange", function () {
    if (!started || scripted) return;
    Module._wobbity_page_visible(document.hidden ? 0 : 1);
    if (document.hidden) storeSettings();
  });
  window.addEventListener("pagehide", storeSettings);

  // The audio context's state, for the page's tests and for the curious.
  window.wobbityAudioState = function () {
    var sdl = Module.SDL2;
    return sdl && sdl.audioContext ? sdl.audioContext.state : "none";
  };
  window.wobbityFrames = function () { return Module.calledRun ? Module._wobbity_frames_run() : 0; };

  // Full screen and portrait where the browser allows them: only after a touch
  // (browsers refuse both without one), once per start, and only on a touch
  // screen (a desktop's click keeps its window). Where either is refused the
  // page stays as it is, laid out for any viewport.
  var askedForFullScreen = false;
  function fillTheScreen(event) {
    if (askedForFullScreen || scripted || (event.pointerType && event.pointerType !== "touch")) return;
    askedForFullScreen = true;
    var lockPortrait = function () {
      try {
        if (screen.orientation && screen.orientation.lock) {
          screen.orientation.lock("portrait").catch(function () { /* not allowed here */ });
        }
      } catch (e) { /* not offered */ }
    };
    try {
      var root = document.documentElement;
      if (document.fullscreenElement || !document.fullscreenEnabled || !root.requestFullscreen) {
        lockPortrait();
        return;
      }
      var asked = root.requestFullscreen({ navigationUI: "hide" });
      if (asked && asked.then) {
        asked.then(lockPortrait, function () { /* refused: the page stays as it is */ });
      }
    } catch (e) { /* refused */ }
  }
  document.addEventListener("pointerup", fillTheScreen, true);

  // The service worker (sw.js) keeps one whole build for starts without a
  // network. A new build found while playing waits: the player is told once,
  // and the next start takes it, before any of the game is loaded.
  var workers = ("serviceWorker" in navigator) && window.isSecureContext ? navigator.serviceWorker : null;
  function takeWaitingBuild() {
    if (!workers) return Promise.resolve();
    return workers.getRegistration().then(function (registration) {
      if (!registration || !registration.waiting) return;
      return new Promise(function (resolve) {
        workers.addEventListener("controllerchange", function () { window.location.reload(); });
        registration.waiting.postMessage({ type: "take-update" });
        // A build that cannot be taken (it went away meanwhile) does not keep the game from starting.
        setTimeout(resolve, 10000);
      });
    }).catch(function () { /* no worker: the network serves the page */ });
  }

  var told = false;
  function tellUpdateReady() {
    if (told) return;
    told = true;
    window.wobbityUpdateReady = true;
    var banner = document.getElementById("update");
    if (!banner) return;
    banner.style.display = "block";
    setTimeout(function () { banner.style.display = "none"; }, 8000);
  }

  function watchForUpdates() {
    if (!workers) return;
    workers.register("sw.js").then(function (registration) {
      var watch = function (worker) {
        if (!worker) return;
        worker.addEventListener("statechange", function () {
          // Installed beside an active build: an update, waiting for the next start.
          if (worker.state === "installed" && registration.active) tellUpdateReady();
        });
      };
      watch(registration.installing);
      registration.addEventListener("updatefound", function () { watch(registration.installing); });
      if (registration.waiting && registration.active) tellUpdateReady();
    }).catch(function (error) {
      console.warn("wobbity: the page cannot be kept for starts without a network:", error);
    });
  }

  takeWaitingBuild().then(function () {
    var script = document.createElement("script");
    script.src = "wobbity.js";
    script.async = true;
    script.onerror = function () { showMessage("Wobbity could not be loaded. Check the connection and reload the page."); };
    document.body.appendChild(script);
    watchForUpdates();
  });
})();
