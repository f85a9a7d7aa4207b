-- The version of the demo's lesson scripts. A resource update replaces this file (it lands in
-- the version cache, which wins over the app package), so the first screen shows which
-- scripts run.
return "1.0.0"
