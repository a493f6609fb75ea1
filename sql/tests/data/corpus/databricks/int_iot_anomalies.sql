with readings as (
    select * from __ref('int_device_metrics')
),
thresholds as (
    select * from __ref('ref_device_thresholds')
),

windowed as (
    select
        device_id,
        model,
        reading_ts,
        reading_value,
        avg(reading_value) over w as rolling_mean,
        stddev(reading_value) over w as rolling_stddev,
        count(*) over w as window_count,
        lag(reading_value, 1) over (partition by device_id order by reading_ts) as previous_value
    from readings
    window w as (partition by device_id order by reading_ts rows between 59 preceding and 1 preceding)
)

select
    w.device_id,
    w.model,
    w.reading_ts,
    w.reading_value,
    w.rolling_mean,
    w.rolling_stddev,
    (w.reading_value - w.rolling_mean) / nullif(w.rolling_stddev, 0) as z_score,
    abs(w.reading_value - w.previous_value) as step_change,
    t.max_value,
    t.min_value,
    case
        when w.reading_value > t.max_value or w.reading_value < t.min_value then 'out_of_range'
        when w.window_count >= 30 and abs((w.reading_value - w.rolling_mean) / nullif(w.rolling_stddev, 0)) > 4 then 'statistical'
        when abs(w.reading_value - w.previous_value) > t.max_step then 'jump'
        else 'normal'
    end as anomaly_type
from windowed w
left join thresholds t on t.model = w.model
where w.reading_ts >= current_timestamp() - interval 2 days
