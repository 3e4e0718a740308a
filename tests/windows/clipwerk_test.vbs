' A script client of ClipwerkLib: the object made from its ProgID, every method called by name,
' a divide and a combine with Array(...) lists while the progress is polled, and an unknown name
' refused. Run by cscript with the folder that holds source.wav (3 s of 8 kHz mono audio):
'     cscript //nologo clipwerk_test.vbs <folder>
' Every step is checked here; the script quits with the number of the first step that failed,
' 0 when all passed. A runtime error never ends the script unnoticed (some hosts report none):
' errors are caught after each call, and a value is compared only after it has been read.
Option Explicit
On Error Resume Next

Const CLIPWERK_E_BUSY = &H800700AA
Const E_FAIL = &H80004005
Const DISP_E_BADINDEX = &H8002000B
Const VBS_OUT_OF_RANGE = 9
Const VBS_NO_SUCH_METHOD = 438

Dim stepNo, ok, folder, obj, value, progress, names, lengths, polls
stepNo = 0

' Ends the script unless the step raised no error and `passed` holds.
Sub Expect(passed, what)
    Dim number, description
    ' Read before the On Error statement, which clears it.
    number = Err.Number
    description = Err.Description
    On Error Resume Next
    stepNo = stepNo + 1
    If number <> 0 Then
        WScript.Echo "step " & stepNo & " (" & what & "): error 0x" & Hex(number) & " " & description
        WScript.Quit stepNo
    End If
    If passed <> True Then
        WScript.Echo "step " & stepNo & " (" & what & "): wrong result"
        WScript.Quit stepNo
    End If
    WScript.Echo "step " & stepNo & " (" & what & "): ok"
End Sub

' Ends the script unless the last call raised the error `number` (or `other`); clears it.
Sub ExpectError(number, other, what)
    Dim raised
    raised = Err.Number
    On Error Resume Next
    stepNo = stepNo + 1
    If raised <> number And raised <> other Then
        WScript.Echo "step " & stepNo & " (" & what & "): error 0x" & Hex(raised) & _
            " where 0x" & Hex(number) & " was expected"
        WScript.Quit stepNo
    End If
    WScript.Echo "step " & stepNo & " (" & what & "): ok"
    Err.Clear
End Sub

' A short wait; the host's WScript.Sleep is not there on every system.
Sub Pause()
    Dim started
    started = Timer
    Do While Timer >= started And Timer - started < 0.005
    Loop
End Sub

' Seconds since `started` (Timer restarts at midnight).
Function Since(started)
    Since = Timer - started
    If Since < 0 Then Since = Since + 86400
End Function

' Polls the progress through a variable until it reaches 100; every value read is a percentage.
Sub WaitForProgress(what)
    On Error Resume Next
    Dim started
    started = Timer
    Do
        progress = -1
        obj.GetCurrentProgress progress
        ok = False: ok = (VarType(progress) = vbLong And progress >= 0 And progress <= 100)
        If Err.Number <> 0 Or ok <> True Then
            Expect ok, what & ": progress " & progress
        End If
        polls = polls + 1
        If progress = 100 Then Exit Do
        If Since(started) > 60 Then Expect False, what & ": no end"
        Pause
    Loop
    Expect True, what & " reached 100"
End Sub

' The object takes a new preparation once the worker of its job has ended; the call is repeated
' while the job's worker is still finishing.
Sub CombineWhenIdle(list, count, output, what)
    On Error Resume Next
    Dim started
    started = Timer
    Do
        Err.Clear
        obj.InitMultiCombineWave list, count, output
        If Err.Number <> CLIPWERK_E_BUSY Or Since(started) > 60 Then Exit Do
        Pause
    Loop
    Expect True, what
End Sub

folder = "": folder = WScript.Arguments(0)
Expect folder <> "", "the folder argument"

Set obj = Nothing
Set obj = CreateObject("ClipwerkLib.Clipwerk")
ok = False: ok = IsObject(obj)
Expect ok, "CreateObject by ProgID"
ok = False: ok = Not (obj Is Nothing)
Expect ok, "an object"

' The methods that take values, each by name.
obj.SetClientHwnd 0
Expect True, "SetClientHwnd"
obj.SetMessageSize 2
Expect True, "SetMessageSize"
obj.SetMessageId 0, 32769
Expect True, "SetMessageId 0"
obj.SetMessageId 1, 32770
Expect True, "SetMessageId 1"
value = Empty
obj.GetAutoStopRemainSize value
ok = False: ok = (VarType(value) = vbLong And value = 50)
Expect ok, "GetAutoStopRemainSize gives the starting floor"
obj.SetAutoStopDiskRemainSize 4000000000
Expect True, "SetAutoStopDiskRemainSize beyond a Long"
obj.GetAutoStopRemainSize value
ok = False: ok = (value = 4000000000)
Expect ok, "GetAutoStopRemainSize beyond a Long: " & value
obj.SetAutoStopDiskRemainSize 0
Expect True, "SetAutoStopDiskRemainSize 0"
obj.GetAutoStopRemainSize value
ok = False: ok = (value = 0)
Expect ok, "GetAutoStopRemainSize 0"
progress = Empty
obj.GetCurrentProgress progress
ok = False: ok = (progress = 100)
Expect ok, "GetCurrentProgress before any job"
obj.StopProcess
Expect True, "StopProcess"

' An unknown name.
obj.DivideEverything 1
ExpectError VBS_NO_SUCH_METHOD, VBS_NO_SUCH_METHOD, "an unknown method"
value = obj.NoSuchProperty
ExpectError VBS_NO_SUCH_METHOD, VBS_NO_SUCH_METHOD, "an unknown property"

' A divide into three pieces: 1 s, 1.25 s and the rest.
names = Array(folder & "\p1.wav", folder & "\p2.wav", folder & "\p3.wav")
lengths = Array(1000, 1250, 0)
obj.InitMultiDivideWave folder & "\source.wav", 3, names, lengths
Expect True, "InitMultiDivideWave with Array lists"
obj.DoMultiDivide
Expect True, "DoMultiDivide"
polls = 0
WaitForProgress "the divide"

' The pieces combined into one again.
CombineWhenIdle names, 3, folder & "\combined.wav", "InitMultiCombineWave with an Array list"
obj.DoMultiCombine
Expect True, "DoMultiCombine"
WaitForProgress "the combine"
ok = False: ok = (polls >= 2)
Expect ok, "the progress was polled"

' Lists shorter than their count are refused before anything is read past their end.
CombineWhenIdle names, 3, folder & "\combined.wav", "the combine has ended"
obj.InitMultiCombineWave Array(folder & "\p1.wav"), 2, folder & "\never.wav"
ExpectError VBS_OUT_OF_RANGE, DISP_E_BADINDEX, "a list of one for two"
obj.InitMultiDivideWave folder & "\source.wav", 3, names, Array(1000, 1000)
ExpectError VBS_OUT_OF_RANGE, DISP_E_BADINDEX, "two lengths for three pieces"

' A refused preparation names the file and its cause in Err.Description, in the library's
' sentence for the failure.
obj.InitMultiDivideWave folder & "\absent.wav", 1, Array(folder & "\never.wav"), Array(0)
value = Err.Description
ExpectError E_FAIL, E_FAIL, "a divide of a missing source"
ok = False: ok = (value = folder & "\absent.wav: cannot open it: no such file (error 2)")
Expect ok, "its description names the file and the cause: " & value
obj.InitMultiDivideWave folder & "\source.wav", 1, Array(folder & "\none\never.wav"), Array(0)
value = Err.Description
ExpectError E_FAIL, E_FAIL, "a divide into a missing folder"
ok = False: ok = (InStr(value, folder & "\none: no such folder (error ") = 1)
Expect ok, "its description names the missing folder: " & value

Set obj = Nothing
Expect True, "the object released"
' The runner looks for this line: a host that ends a script at a runtime error may say nothing.
WScript.Echo "all " & stepNo & " steps passed"
WScript.Quit 0
