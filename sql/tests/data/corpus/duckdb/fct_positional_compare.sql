select
    a.metric_name,
    a.value as expected_value,
    b.value as actual_value,
    abs(a.value - b.value) < 1e-9 as matches
from __ref('expected_metrics') a
positional join __ref('actual_metrics') b
