// A JScript client that waits for the end of each job by the Progress property and prepares the
// next one at once, 20 times: it is never refused; the job's State and LastFailure read as
// properties; and bad inputs refused with a description, the object unchanged. Run by cscript
// with the folder that holds source.wav (3 s of 8 kHz mono audio, 24000 frames):
//     cscript //nologo clipwerk_job_end_test.js <folder>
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

// The call must throw; its number and description are shown, the description not empty.
function refused(call, what) {
    try {
        call();
    } catch (e) {
        WScript.Echo("  refused: 0x" + (e.number >>> 0).toString(16) + " " + e.description);
        expect(true, what);
        return e;
    }
    expect(false, what + " was taken");
    return null;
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
attempt(function () { obj.SetAutoStopDiskRemainSize(0); }, "no floor");
expect(obj.State === 0, "idle at first: " + obj.State);
expect(obj.LastFailure === "", "no failure at first");

var names = safeArray([folder + "\\j1.wav", folder + "\\j2.wav"]);
var frames = safeArray([12345, 1]);
for (var run = 1; run <= 20; ++run) {
    attempt(function () { obj.InitDivideFrames(folder + "\\source.wav", names, frames); },
            "run " + run + ": the preparation right after the last job read 100");
    attempt(function () { obj.DoDivide(); }, "run " + run + ": DoDivide");
    var progress = -1;
    var started = new Date().getTime();
    while (progress !== 100) {
        progress = obj.Progress;
        if (new Date().getTime() - started > 60000) {
            expect(false, "run " + run + ": the divide ends in time");
        }
    }
    expect(obj.State === 2, "run " + run + ": done: " + obj.State);
}

// Bad inputs: each refused with a description, nothing changed.
refused(function () { obj.SetAutoStopDiskRemainSize(-1); }, "a floor of -1");
expect(obj.AutoStopRemainSize === 0, "the floor unchanged: " + obj.AutoStopRemainSize);
refused(function () { obj.SetClientHwnd(0xFFFF); }, "the broadcast window");
attempt(function () { obj.SetMessageSize(2); }, "a message table");
var e = refused(function () { obj.SetMessageId(1, 16); }, "WM_CLOSE as a message");
expect(e !== null && e.description.indexOf("system message") >= 0, "the sentence says why");
attempt(function () { obj.InitDivideFrames(folder + "\\source.wav", names, frames); },
        "a divide prepared");
refused(function () { var f = obj.DoDivide; }, "DoDivide read as a property");
expect(obj.State === 0, "the divide did not start: " + obj.State);
obj = null;
WScript.Echo("all " + stepNo + " steps passed");
WScript.Quit(0);
