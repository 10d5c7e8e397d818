// JavaScript the program links in. SDL's audio calls two of the runtime's own
// helpers from its inline JavaScript, which the linker cannot see: naming them
// as dependencies here keeps them in the build.
mergeInto(LibraryManager.library, {
  wobbity_keep_sdl_helpers__deps: ["$autoResumeAudioContext", "$dynCall"],
  wobbity_keep_sdl_helpers: function () {}
});
