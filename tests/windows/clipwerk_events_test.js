// A JScript client of the object's events: a function handed to SetHandler is called with each
// event's name and arguments while Wait delivers them, no polling; the progress is read as a
// property once the job has ended. A divide into three pieces and a combine of them, and the
// next divide prepared and started in the finish event, twenty times in twenty. Run by cscript
// with the folder that holds source.wav (3 s of 8 kHz mono audio, 24000 frames):
//     cscript //nologo clipwerk_events_test.js <folder>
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

function repeated(text, count) {
    var out = "";
    for (var i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

var folder = WScript.Arguments(0);
var obj = null;
var heard = "";
var results = "";
var left = 0;

function prepareNext() {
    obj.InitDivideFrames(folder + "\\source.wav",
                         safeArray([folder + "\\n1.wav", folder + "\\n2.wav"]),
                         safeArray([8000, 0]));
}

// The handler: the event's name first, then its arguments.
function onEvent(name) {
    var line = name;
    for (var i = 1; i < arguments.length; ++i) {
        line += " " + arguments[i];
    }
    heard += line + ";";
    if (name === "Finished" && left > 0) {
        left -= 1;
        try {
            prepareNext();
            obj.DoDivide();
            results += "0;";
        } catch (e) {
            results += (e.number >>> 0).toString(16) + ";";
        }
    }
}

attempt(function () { obj = new ActiveXObject("ClipwerkLib.Clipwerk"); }, "the object");
attempt(function () { obj.SetAutoStopDiskRemainSize(0); }, "no floor");
attempt(function () { obj.SetHandler(onEvent); }, "SetHandler with a function");
expect(obj.Wait(0) === true, "Wait without a job");

var pieces = [folder + "\\p1.wav", folder + "\\p2.wav", folder + "\\p3.wav"];
attempt(function () {
    obj.InitDivideFrames(folder + "\\source.wav", safeArray(pieces), safeArray([8000, 8000, 0]));
}, "InitDivideFrames");
attempt(function () { obj.DoDivide(); }, "DoDivide");
var ended = false;
attempt(function () { ended = obj.Wait(60000); }, "Wait");
expect(ended === true, "the divide has ended");
expect(heard === "FileDone 1;FileDone 2;FileDone 3;Finished;", "the divide's events: " + heard);
expect(obj.Progress === 100, "the progress as a property after the end");

heard = "";
attempt(function () {
    obj.InitMultiCombineWave(safeArray(pieces), 3, folder + "\\combined.wav");
}, "InitMultiCombineWave");
attempt(function () { obj.DoMultiCombine(); }, "DoMultiCombine");
attempt(function () { ended = obj.Wait(60000); }, "Wait for the combine");
expect(ended === true, "the combine has ended");
expect(heard === "Finished;", "the combine's events: " + heard);

heard = "";
left = 20;
attempt(function () { prepareNext(); obj.DoDivide(); }, "the first of the chained divides");
attempt(function () { ended = obj.Wait(120000); }, "Wait for the chained divides");
expect(ended === true, "the last chained divide has ended");
expect(results === repeated("0;", 20), "each next divide taken in the finish event: " + results);
expect(heard === repeated("FileDone 1;FileDone 2;Finished;", 21), "every chained divide told");

attempt(function () { obj.SetHandler(null); }, "the handler removed");
obj = null;
WScript.Echo("all " + stepNo + " steps passed");
WScript.Quit(0);
