package org.wobbity.jnitest;

/**
 * Stands in for the host activity: the thirteen static methods the game calls,
 * each recording its call, and the six native answers the game supplies.
 */
public final class TestHost {
    private static final StringBuilder calls = new StringBuilder();
    private static boolean connected;
    private static String throwingMethod = "";
    private static Thread answering;

    private TestHost() {}

    /** Loads the game library through this class's loader, as the host activity does. */
    public static void loadBridge(String path) {
        System.load(path);
    }

    public static void setConnected(boolean answer) {
        connected = answer;
    }

    /** The named method throws after recording its call; "" for none. */
    public static void setThrowingMethod(String name) {
        throwingMethod = name;
    }

    /** The calls since the last take, one a line, as name(arg,arg). */
    public static String takeCalls() {
        String taken = calls.toString();
        calls.setLength(0);
        return taken;
    }

    static void record(String name, int... args) {
        calls.append(name).append('(');
        for (int i = 0; i < args.length; ++i) {
            calls.append(i == 0 ? "" : ",").append(args[i]);
        }
        calls.append(")\n");
        if (name.equals(throwingMethod)) {
            throw new IllegalStateException("host refused " + name);
        }
    }

    public static void pauseAndResumeSonivex(int isResume) { record("pauseAndResumeSonivex", isResume); }
    public static void rateApp() { record("rateApp"); }
    public static void showBanner(int bannerNumber) { record("showBanner", bannerNumber); }
    public static void hideBanner() { record("hideBanner"); }
    public static void showVideoAds() { record("showVideoAds"); }
    public static void showLeaderboard(int leaderboardNumber) { record("showLeaderboard", leaderboardNumber); }
    public static void submitScore(int leaderboardNumber, int score) { record("submitScore", leaderboardNumber, score); }
    public static void showInterstitial(int slot) { record("showInterstitial", slot); }
    public static void unlockAchievement(int achievementNumber) { record("unlockAchievement", achievementNumber); }
    public static void exitGame() { record("exitGame"); }
    public static void purchaseItem(int item, int parameter) { record("purchaseItem", item, parameter); }
    public static void showAchievements() { record("showAchievements"); }

    public static boolean isInternetConnected() {
        record("isInternetConnected");
        return connected;
    }

    /** Calls the named native answers (comma-separated), in order, on a new Java thread, and waits for it. */
    public static void answerFromThread(String names) throws InterruptedException {
        Thread thread = new Thread(() -> {
            for (String name : names.split(",")) {
                answer(name);
            }
        }, "host-ui");
        thread.start();
        thread.join();
    }

    /** Starts a Java thread that sends the named answer count times; finishAnswering waits for it. */
    public static void startAnswering(String name, int count) {
        answering = new Thread(() -> {
            for (int i = 0; i < count; ++i) {
                answer(name);
            }
        }, "host-ui");
        answering.start();
    }

    public static void finishAnswering() throws InterruptedException {
        answering.join();
        answering = null;
    }

    private static void answer(String name) {
        switch (name) {
            case "inappPurchaseSuccessed": inappPurchaseSuccessed(); break;
            case "inappPurchaseFailed": inappPurchaseFailed(); break;
            case "inVideoAdsSuccessed": inVideoAdsSuccessed(); break;
            case "inVideoAdsFailed": inVideoAdsFailed(); break;
            case "sonivexStatusSuccessed": sonivexStatusSuccessed(); break;
            case "sonivexStatusFailed": sonivexStatusFailed(); break;
            default: throw new IllegalArgumentException("no answer " + name);
        }
    }

    public static native void inappPurchaseSuccessed();
    public static native void inappPurchaseFailed();
    public static native void inVideoAdsSuccessed();
    public static native void inVideoAdsFailed();
    public static native void sonivexStatusSuccessed();
    public static native void sonivexStatusFailed();
}
