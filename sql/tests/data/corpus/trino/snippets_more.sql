-- More Trino fragments.

select cast(json_parse(payload) as map(varchar, json)) as fields from __source('lake', 'webhooks');

select k, v from __ref('stg_lake__settings') cross join unnest(settings_map) as t(k, v);

select user_id, lag(score, 1, 0) over (partition by user_id order by ts) as previous_score from __ref('fct_scores');

select date_format(ts, '%Y-%m-%d %H:00') as hour_label, count(*) from __ref('stg_lake__events') group by 1;

select * from __ref('dim_users') where email like '%@%' escape '!' and not email like '%+%';

select transform_values(m, (k, v) -> v * 2) as doubled, map_filter(m, (k, v) -> v > 0) as positive from __ref('metrics_maps');
