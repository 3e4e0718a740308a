// A JScript client of IClipwerkFrames: JScript has no Array(...) that COM reads as a SAFEARRAY,
// so the lists are a Scripting.Dictionary's Items(), which is one; the progress and the floor
// are read as properties. Run by cscript with the folder that holds source.wav (3 s of 8 kHz
// mono audio, 24000 frames):
//     cscript //nologo clipwerk_frames_test.js <folder>
// The script quits with the number of the first step that failed, 0 when all passed.
var stepNo = 0;

function expect(passed, what) {
    stepNo += 1;
    if (passed !== true) {
        WScript.Echo("step " + stepNo + " (" + what + "): wrong result");
        WScript.Quit(stepNo);
    }
    WScript.Echo("step " + stepNo + " (" + what + "): ok");
}

function attempt(call, what) {
    try {
        call();
    } catch (e) {
        stepNo += 1;
        WScript.Echo("step " + stepNo + " (" + what + "): error 0x" +
                     (e.number >>> 0).toString(16) + " " + e.description);
        WScript.Quit(stepNo);
    }
    expect(true, what);
}

function safeArray(values) {
    var list = new ActiveXObject("Scripting.Dictionary");
    for (var i = 0; i < values.length; ++i) {
        list.Add(i, values[i]);
    }
    return list.Items();
}

var folder = WScript.Arguments(0);
var obj = null;
attempt(function () { obj = new ActiveXObject("ClipwerkLib.Clipwerk"); }, "the object");
var floor = -1;
attempt(function () { floor = obj.AutoStopRemainSize; }, "the floor as a property");
expect(floor === 50, "the starting floor: " + floor);
attempt(function () { obj.SetAutoStopDiskRemainSize(0); }, "no floor");

var names = safeArray([folder + "\\j1.wav", folder + "\\j2.wav"]);
var frames = safeArray([12345, 1]);
attempt(function () { obj.InitDivideFrames(folder + "\\source.wav", names, frames); },
        "InitDivideFrames with Items() lists");
attempt(function () { obj.DoDivide(); }, "DoDivide");
var progress = -1;
var polls = 0;
var started = new Date().getTime();
do {
    attempt(function () { progress = obj.Progress; }, "the progress as a property");
    expect(progress >= 0 && progress <= 100, "a percentage: " + progress);
    polls += 1;
    expect(new Date().getTime() - started < 60000, "the divide ends in time");
} while (progress !== 100);
expect(polls >= 1, "the progress was read");
obj = null;
WScript.Echo("all " + stepNo + " steps passed");
WScript.Quit(0);
